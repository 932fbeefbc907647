/*
 * Holds the process-wide sign-in state and moves it between loading, signed in and cleared. load
 * takes the server from preferences and its token from the vault, then builds a client and
 * confirms the user with refresh. signIn stores a new login. logout and clear drop the client
 * first, then erase the token and the stored user. Each coroutine keeps a QPointer to itself and
 * returns after any wait the object did not outlive, and the coroutines end by emitting changed,
 * which feeds the QML properties.
 */
#include "appsession.h"

#include "async.h"
#include "logcategories.h"
#include "messenger.h"
#include "navigator.h"
#include "uploadmanager.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QPointer>

namespace {

// Set by setInstance. The destructor clears it only while it still points at the dying session, so
// a session installed in its place stays.
AppSession *g_instance = nullptr;

const QString kServer = QStringLiteral("server");
const QString kUser = QStringLiteral("user");

// Compact JSON, the form in which the user object is kept in preferences.
QString jsonText(const QJsonObject &object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Fire-and-forget work of the session only notes its failure for debugging.
void detached(QCoro::Task<> task, const char *what) {
    spawn(std::move(task),
          [what](const QString &failure) { qCDebug(lcSession) << what << "failed:" << failure; });
}

} // namespace

AppSession::AppSession(QString prefsPath, std::shared_ptr<TokenVault> vault, QObject *parent)
    : QObject(parent), m_prefsPath(std::move(prefsPath)), m_vault(std::move(vault)) {}

AppSession::~AppSession() {
    if (g_instance == this) g_instance = nullptr;
}

AppSession *AppSession::instance() {
    return g_instance;
}

void AppSession::setInstance(AppSession *session) {
    g_instance = session;
}

std::function<void()> AppSession::unauthorizedHook() {
    // The client holds this hook. Through the QPointer it does nothing once the session is
    // destroyed.
    return [self = QPointer<AppSession>(this)] {
        if (self) self->expired();
    };
}

QCoro::Task<> AppSession::load() {
    QPointer<AppSession> self(this);
    // Opens the preferences here, so storedUser and clear below find m_prefs set.
    const QString server = openPrefs().getString(kServer, QString());
    std::optional<QString> token;
    if (!server.isEmpty()) {
        const std::shared_ptr<TokenVault> vault = m_vault;
        // The local copy keeps the vault alive across the wait even if the session goes.
        token = co_await vault->read(server);
        if (!self) co_return;
    }
    // An empty token counts as none: no client is built and the session loads as signed out.
    if (!server.isEmpty() && token && !token->isEmpty()) {
        // The stored text stays as the user typed it; only the client sees the normal form.
        m_api = std::make_shared<ApiClient>(ApiClient::normalizeServer(server), nullptr, *token,
                                            unauthorizedHook());
        // Set before refresh, so a failure that is not a 401 still leaves the user signed in. For
        // example, an unreachable server makes refresh throw, unauthorized stays false, and the
        // stored user remains.
        m_user = storedUser();
        UploadManager::instance()->setClient(m_api);

        bool unauthorized = false;
        try {
            co_await refresh();
        } catch (const ApiException &e) {
            unauthorized = e.status() == 401;
            qCDebug(lcSession) << "stored session not confirmed, status" << e.status();
        } catch (const std::exception &e) {
            qCDebug(lcSession) << "stored session not confirmed:" << e.what();
        }
        if (!self) co_return;
        // Neither the server nor the stored copy could name the user: forget the token.
        if (unauthorized || !m_user) {
            co_await clear();
            if (!self) co_return;
        }
        // Checked again because a 401 during refresh may already have run expired, whose clear
        // resets m_api.
        if (m_api && m_user) keepUploadQueue();
    }
    // Only here does loading end, whatever the path above took.
    m_loading = false;
    emit changed();
}

std::optional<User> AppSession::storedUser() const {
    // Needs m_prefs opened; load does that first.
    const std::optional<QString> text = m_prefs->getString(kUser);
    if (!text) return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        qCDebug(lcSession) << "stored user is not a JSON object; ignored";
        return std::nullopt;
    }
    return User::fromJson(doc.object());
}

QCoro::Task<> AppSession::refresh() {
    QPointer<AppSession> self(this);
    // With no client there is nothing to confirm and no changed is emitted.
    if (!m_api) co_return;
    const std::shared_ptr<ApiClient> api = m_api;
    const MeResult me = co_await api->me();
    // A session ended or replaced while waiting keeps what it has now.
    if (!self || m_api != api) co_return;
    m_user = me.user;
    m_disk = me.disk;
    if (m_prefs) m_prefs->setString(kUser, jsonText(me.userJson));
    // Only a failure of me() escapes to the caller; a failure to read the server info is logged
    // and the old info stays.
    try {
        ServerInfo info = co_await api->info();
        // Checked again after the second wait, for the same reason as after me().
        if (self && m_api == api) m_info = std::move(info);
    } catch (const std::exception &e) {
        qCDebug(lcSession) << "server info not read:" << e.what();
    }
    if (!self) co_return;
    emit changed();
}

QCoro::Task<> AppSession::signIn(std::shared_ptr<ApiClient> client, LoginResult result) {
    QPointer<AppSession> self(this);
    // The token and the hook are set on the client before it becomes m_api.
    client->setToken(result.token);
    client->setOnUnauthorized(unauthorizedHook());
    m_api = client;
    m_user = result.user;
    // Sign-in may come before anything opened the preferences.
    openPrefs();

    const QString server = client->baseUrl();
    m_prefs->setString(kServer, server);
    const std::shared_ptr<TokenVault> vault = m_vault;
    const bool kept = co_await vault->write(server, result.token);
    if (!self) co_return;
    // A vault write that fails does not stop the sign-in. The notice appears once per session
    // object.
    if (!kept && !m_vaultWarned) {
        m_vaultWarned = true;
        qCInfo(lcSession) << "no credential store available: the sign-in lasts for this run only";
    }
    m_prefs->setString(kUser, jsonText(result.userJson));
    UploadManager::instance()->setClient(client);
    keepUploadQueue();

    try {
        // A failing refresh keeps the user from the login result.
        co_await refresh();
    } catch (const std::exception &e) {
        qCDebug(lcSession) << "refresh after sign-in failed:" << e.what();
    }
    if (!self) co_return;
    emit changed();
}

QCoro::Task<> AppSession::logout() {
    QPointer<AppSession> self(this);
    if (m_api) {
        const std::shared_ptr<ApiClient> api = m_api;
        // A failed server logout is only logged; the local session is cleared anyway.
        try {
            co_await api->logout();
        } catch (const std::exception &e) {
            qCDebug(lcSession) << "server logout failed:" << e.what();
        }
        if (!self) co_return;
    }
    co_await clear();
}

QCoro::Task<> AppSession::clear() {
    QPointer<AppSession> self(this);
    // Dropped before the first wait, so 401 answers still in flight find no session.
    m_api.reset();
    m_user.reset();
    m_disk.reset();
    if (m_prefs) {
        // Only the token and the stored user are erased. The server key stays, so lastServer can
        // still offer it.
        const QString server = m_prefs->getString(kServer).value_or(QString());
        if (!server.isEmpty()) {
            const std::shared_ptr<TokenVault> vault = m_vault;
            co_await vault->remove(server);
            if (!self) co_return;
        }
        m_prefs->remove(kUser);
    }
    // Done even without preferences, so no queue or screen of the old session stays.
    UploadManager::instance()->reset();
    Navigator::instance()->popToFirst();
    emit changed();
}

void AppSession::expired() {
    // The first call's clear resets m_api at once, so several 401 answers arriving together give
    // one message and one clear.
    if (!m_api) return;
    showSnack(QStringLiteral("Сеанс завершён — подключитесь снова"), true);
    detached(clear(), "clear");
}

void AppSession::keepUploadQueue() {
    // Beside the preferences; it names its server and user, so nobody else's queue goes on.
    const QString file = QFileInfo(m_prefsPath).absoluteDir().filePath(QStringLiteral("uploads.json"));
    UploadManager::instance()->keepQueue(file, m_api->baseUrl(), m_user->id);
}

PreferencesStore &AppSession::openPrefs() {
    // Created on first need and kept for the session's life.
    if (!m_prefs) m_prefs = std::make_unique<PreferencesStore>(m_prefsPath);
    return *m_prefs;
}

QString AppSession::lastServer() const {
    // Empty until load or signIn has opened the preferences.
    return m_prefs ? m_prefs->getString(kServer, QString()) : QString();
}

std::shared_ptr<ApiClient> AppSession::currentApi() {
    // Empty when no session is installed as well as when nobody is signed in.
    return g_instance ? g_instance->api() : nullptr;
}

PreferencesStore *AppSession::preferences() {
    return g_instance ? g_instance->prefs() : nullptr;
}

void AppSession::startLoad() {
    detached(load(), "load");
}

void AppSession::startRefresh() {
    detached(refresh(), "refresh");
}

void AppSession::startLogout() {
    detached(logout(), "logout");
}
