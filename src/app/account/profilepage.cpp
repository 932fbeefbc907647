/*
 * Backs the profile screen for QML. Every property is computed on request from the current
 * AppSession's user, disk and server info. The entry list is rebuilt on each session change and
 * replaced only when it differs. Actions run as coroutines started through spawn; each one catches
 * its own exceptions and shows them through showError. activate maps an entry's key to the action
 * or screen it opens.
 */
#include "account/profilepage.h"

#include "account/mysessionspage.h"
#include "admin/adminpage.h"
#include "apiclient.h"
#include "appsession.h"
#include "async.h"
#include "formatting.h"
#include "interaction.h"
#include "messenger.h"
#include "paths.h"
#include "shares/sharespage.h"
#include "uploads/uploadspage.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJSValue>
#include <QPointer>
#include <QVariantMap>

#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace {

// Each of these three helpers points into the session's optional data. The pointer is null when
// there is no session or no value, and it is meant to be read on the spot, not kept.
const User *currentUser() {
    const AppSession *session = AppSession::instance();
    return session && session->user() ? &*session->user() : nullptr;
}

const DiskInfo *currentDisk() {
    const AppSession *session = AppSession::instance();
    return session && session->disk() ? &*session->disk() : nullptr;
}

const ServerInfo *currentInfo() {
    const AppSession *session = AppSession::instance();
    return session && session->info() ? &*session->info() : nullptr;
}

// Defaults to a tappable entry with no danger mark and no divider; the server and logout entries
// override these afterwards.
QVariantMap entry(const QString &key, const QString &title, const QString &subtitle,
                  const QString &icon, ProfilePage::Trailing trailing = ProfilePage::NoTrailing) {
    return {{QStringLiteral("key"), key},
            {QStringLiteral("title"), title},
            {QStringLiteral("subtitle"), subtitle},
            {QStringLiteral("icon"), icon},
            {QStringLiteral("trailing"), int(trailing)},
            {QStringLiteral("danger"), false},
            {QStringLiteral("tappable"), true},
            {QStringLiteral("divider"), false}};
}

} // namespace

// The connection is made only if a session exists at construction. The entries are built once here
// so the first read already has them.
ProfilePage::ProfilePage(QObject *parent) : QObject(parent) {
    if (AppSession *session = AppSession::instance())
        connect(session, &AppSession::changed, this, &ProfilePage::sessionChanged);
    m_entries = buildEntries();
}

// changed is emitted every time because the scalar properties may have moved. The entry signals
// fire only when the rebuilt list differs, and entriesAboutToChange comes before the swap so QML
// can note the current key.
void ProfilePage::sessionChanged() {
    emit changed();
    QVariantList entries = buildEntries();
    if (entries == m_entries) return;
    emit entriesAboutToChange();
    m_entries = std::move(entries);
    emit entriesChanged();
}

bool ProfilePage::hasUser() const {
    return currentUser() != nullptr;
}

QString ProfilePage::displayName() const {
    const User *user = currentUser();
    return user ? user->displayName : QString();
}

QString ProfilePage::initial() const {
    return initialOf(displayName());
}

// Any role other than "admin", including an empty one, reads as an ordinary user.
QString ProfilePage::roleText(const QString &role) {
    return role == QLatin1String("admin") ? QStringLiteral("администратор")
                                          : QStringLiteral("пользователь");
}

QString ProfilePage::accountLine() const {
    const User *user = currentUser();
    return user ? user->username + QStringLiteral(" · ") + roleText(user->role) : QString();
}

double ProfilePage::storageUsed() const {
    const User *user = currentUser();
    return user ? double(user->used) : 0;
}

double ProfilePage::storageTotal() const {
    const User *user = currentUser();
    if (!user) return 0;
    // A quota of at least 1 byte counts as set. Zero or below falls back to the server disk's
    // total, and with no disk info the total is 0.
    if (user->quota >= 1) return double(user->quota);
    const DiskInfo *disk = currentDisk();
    return disk ? double(disk->total) : 0;
}

QString ProfilePage::storageLabel() const {
    const User *user = currentUser();
    if (!user) return {};
    // E.g. "1.2 GB из 10 GB" with a quota. Without one, it reads "… занято", plus the server's
    // free space when the disk is known.
    if (user->quota >= 1)
        return fmtSize(user->used) + QStringLiteral(" из ") + fmtSize(user->quota);
    QString text = fmtSize(user->used) + QStringLiteral(" занято");
    if (const DiskInfo *disk = currentDisk())
        text += QStringLiteral(", на сервере свободно ") + fmtSize(disk->free);
    return text;
}

QVariantList ProfilePage::buildEntries() const {
    const User *user = currentUser();
    if (!user) return {};
    const ServerInfo *info = currentInfo();
    const std::shared_ptr<ApiClient> api = AppSession::currentApi();

    QVariantList list;
    // The admin entry comes first and only for admins; activate checks the role again before
    // opening it.
    if (user->isAdmin())
        list << entry(QStringLiteral("admin"), QStringLiteral("Управление сервером"),
                      QStringLiteral("Пользователи, настройки, журнал, устройства"),
                      QStringLiteral("admin"), Chevron);
    list << entry(QStringLiteral("shares"), QStringLiteral("Мои ссылки"), {},
                  QStringLiteral("link"), Chevron);
    list << entry(QStringLiteral("uploads"), QStringLiteral("Загрузки"), {},
                  QStringLiteral("cloud-upload"), Chevron);
    list << entry(QStringLiteral("sessions"), QStringLiteral("Мои устройства"), {},
                  QStringLiteral("devices"), Chevron);
    list << entry(QStringLiteral("password"), QStringLiteral("Сменить пароль"), {},
                  QStringLiteral("key"));
    // Offered unless the server says it has WebDAV turned off.
    if (!info || info->webdav)
        list << entry(QStringLiteral("webdav"), QStringLiteral("Сетевой диск (WebDAV)"),
                      api ? api->webdavUrl() : QString(), QStringLiteral("network-drive"), Copy);

    QString serverLine = api ? api->baseUrl() : QString();
    if (info) serverLine += QStringLiteral(" · сервер ") + info->version;
    QVariantMap server =
        entry(QStringLiteral("server"), info ? info->name : QStringLiteral("Кируно"), serverLine,
              QStringLiteral("server"));
    // The server entry is informational: it cannot be tapped and gets a line above it. Logout,
    // marked as danger, is always last.
    server[QStringLiteral("tappable")] = false;
    server[QStringLiteral("divider")] = true;
    list << server;

    QVariantMap logout =
        entry(QStringLiteral("logout"), QStringLiteral("Выйти"), {}, QStringLiteral("logout"));
    logout[QStringLiteral("danger")] = true;
    list << logout;
    return list;
}

QCoro::Task<> ProfilePage::refresh(bool reportFailure) {
    AppSession *session = AppSession::instance();
    if (!session) co_return;
    try {
        QCoro::Task<> refreshing = session->refresh();
        co_await std::move(refreshing);
    } catch (const std::exception &e) {
        // A failed refresh is swallowed unless the caller asked for it to be reported.
        if (reportFailure) showError(e);
    }
}

QCoro::Task<> ProfilePage::rename() {
    Interaction *ui = Interaction::current();
    if (!ui) co_return;
    const User *user = currentUser();
    QCoro::Task<std::optional<QString>> asking =
        ui->prompt(QStringLiteral("Как вас называть"), QStringLiteral("Имя"),
                   user ? user->displayName : QString());
    const std::optional<QString> name = co_await std::move(asking);
    if (!name) co_return;
    const std::shared_ptr<ApiClient> api = AppSession::currentApi();
    AppSession *session = AppSession::instance();
    if (!api || !session) co_return;
    // The session may be destroyed while the name is being saved, e.g. by a sign-out. The guard
    // lets the refresh be skipped instead of touching a dead object.
    QPointer<AppSession> guard(session);
    try {
        QCoro::Task<User> saving = api->updateMe(*name);
        co_await std::move(saving);
        // The page follows the session: the new name shows when it has been read again.
        if (guard) {
            QCoro::Task<> refreshing = guard->refresh();
            co_await std::move(refreshing);
        }
    } catch (const std::exception &e) {
        showError(e);
    }
}

QCoro::Task<> ProfilePage::changePassword() {
    // The dialog answers both texts as typed, or nothing when it was cancelled; the texts live
    // in this frame and the request body only.
    QCoro::Task<QVariant> asking = Interaction::present(
        Interaction::Presentation::Dialog, QStringLiteral("ChangePasswordDialogView"), {});
    const QVariant answer = co_await std::move(asking);
    // The answer from QML may arrive as a QJSValue wrapping a JS object; both forms are turned
    // into a map.
    const QVariantMap texts = answer.metaType() == QMetaType::fromType<QJSValue>()
                                  ? answer.value<QJSValue>().toVariant().toMap()
                                  : answer.toMap();
    // A missing key means the dialog was cancelled, and nothing is sent.
    if (!texts.contains(QStringLiteral("oldPassword")) ||
        !texts.contains(QStringLiteral("newPassword")))
        co_return;
    const std::shared_ptr<ApiClient> api = AppSession::currentApi();
    if (!api) co_return;
    try {
        QCoro::Task<> changing =
            api->changePassword(texts.value(QStringLiteral("oldPassword")).toString(),
                                texts.value(QStringLiteral("newPassword")).toString());
        co_await std::move(changing);
        showSnack(QStringLiteral("Пароль изменён. Другие устройства отключены."));
    } catch (const std::exception &e) {
        showError(e);
    }
}

QCoro::Task<> ProfilePage::signOut() {
    Interaction *ui = Interaction::current();
    if (!ui) co_return;
    QCoro::Task<bool> asking = ui->confirm(
        QStringLiteral("Выйти?"),
        QStringLiteral("Чтобы снова открыть файлы, нужно будет подключиться к серверу."),
        QStringLiteral("Выйти"), false);
    const bool yes = co_await std::move(asking);
    // The session is read only after the dialog closes, since it may have changed while the user
    // was answering.
    AppSession *session = AppSession::instance();
    if (!yes || !session) co_return;
    QCoro::Task<> leaving = session->logout();
    co_await std::move(leaving);
}

void ProfilePage::copyWebdav() {
    const std::shared_ptr<ApiClient> api = AppSession::currentApi();
    if (!api) return;
    // The confirmation still shows when no clipboard is available.
    if (QClipboard *clipboard = QGuiApplication::clipboard()) clipboard->setText(api->webdavUrl());
    showSnack(QStringLiteral("Адрес скопирован. Логин и пароль — как для входа."));
}

void ProfilePage::shown() {
    // Only the first showing triggers a refresh; later ones rely on session changes.
    if (m_shown) return;
    m_shown = true;
    spawn(refresh(false));
}

void ProfilePage::pull() {
    spawn(refresh(true));
}

void ProfilePage::startRename() {
    spawn(rename());
}

// Keys with no action, such as "server", and unknown keys are ignored.
void ProfilePage::activate(const QString &key) {
    if (key == QLatin1String("admin")) {
        if (const User *user = currentUser(); user && user->isAdmin())
            spawn(AdminPage::openAdmin());
    } else if (key == QLatin1String("shares")) {
        spawn(SharesPage::openShares());
    } else if (key == QLatin1String("uploads")) {
        spawn(UploadsPage::openUploads());
    } else if (key == QLatin1String("sessions")) {
        spawn(MySessionsPage::openMySessions());
    } else if (key == QLatin1String("password")) {
        spawn(changePassword());
    } else if (key == QLatin1String("webdav")) {
        copyWebdav();
    } else if (key == QLatin1String("logout")) {
        spawn(signOut());
    }
}
