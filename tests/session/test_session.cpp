/*
 * Exercises the app session, preferences store, messenger and prompt helpers against a local test
 * server started once for the whole class. Each test gets a fresh temporary folder and an
 * in-memory vault, and the server's records and faults and the upload manager are reset. store()
 * seeds the preferences and vault that a previous run would have left. newSession() builds an
 * AppSession over them and registers it as the global instance. Session tests then call load,
 * signIn, logout or clear and inspect the session, the vault, the preferences file and signals
 * from the navigator, messenger and upload manager. cleanup() destroys the session and requires
 * the global instance to be null afterwards.
 */
#include "apiclient.h"
#include "appsession.h"
#include "coro.h"
#include "interaction.h"
#include "keychainvault.h"
#include "memoryvault.h"
#include "messenger.h"
#include "navigator.h"
#include "preferencesstore.h"
#include "server.h"
#include "uploadmanager.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <stdexcept>
#include <vector>

// Lets data-driven rows carry std::optional<QString> through QTest::addColumn and QFETCH.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// The text both expiry tests expect in the messenger's snack when the server rejects the token.
const QString kExpiredText = QStringLiteral("Сеанс завершён — подключитесь снова");

// A machine without a credential store: nothing is kept between runs.
class RefusingVault : public TokenVault {
public:
    // Every read reports nothing and every write reports failure, so a session built on it has no
    // token to restore on the next start.
    QCoro::Task<std::optional<QString>> read(QString) override { co_return std::nullopt; }
    QCoro::Task<bool> write(QString, QString) override { co_return false; }
    QCoro::Task<> remove(QString) override { co_return; }
};

// Lines of the session's logging category, to check what it says and how often.
QStringList g_sessionLines;
// Set when recordSessionLines is installed and called for every message, so normal output
// continues; it must be assigned before the handler can run.
QtMessageHandler g_previousHandler = nullptr;

void recordSessionLines(QtMsgType type, const QMessageLogContext &context, const QString &text) {
    // Only lines of the kiruno.session category are kept; each message of any category is still
    // forwarded.
    if (qstrcmp(context.category, "kiruno.session") == 0) g_sessionLines << text;
    g_previousHandler(type, context, text);
}

// An address where nothing listens.
QString closedServer() {
    // Listening on an ephemeral local port and closing it again gives a port that has no listener
    // right after the close.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

// Starts count list calls at once, then awaits them in order and counts those that threw
// ApiException; any other exception propagates. With count 4 and every call rejected, the result
// is 4.
QCoro::Task<int> failedCalls(std::shared_ptr<ApiClient> api, int count) {
    // All started before the first answer arrives, like a screen's parallel loads.
    std::vector<QCoro::Task<QList<Entry>>> calls;
    for (int i = 0; i < count; ++i)
        calls.push_back(api->list(QStringLiteral("/")));
    int failed = 0;
    for (auto &call : calls) {
        try {
            co_await std::move(call);
        } catch (const ApiException &) {
            ++failed;
        }
    }
    co_return failed;
}

} // namespace

class TestSession : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void loadWithoutTokenMakesNoRequest_data();
    void loadWithoutTokenMakesNoRequest();
    void loadUsesNormalizedServer_data();
    void loadUsesNormalizedServer();
    void loadUnreachableServer_data();
    void loadUnreachableServer();
    void loadRejectedTokenClears();
    void signInKeepsTokenOutOfPreferences();
    void signInWithoutCredentialStore();
    void keychainWithoutStoreKeepsTokenForThisRun();
    void logoutClears_data();
    void logoutClears();
    void burstOfUnauthorizedExpiresOnce();
    void viewPreferences();

    void preferencesRoundTrip();
    void preferencesWrittenSoon();
    void preferencesUnreadableFile_data();
    void preferencesUnreadableFile();
    void preferencesUnwritableFolder();

    void messengerTexts_data();
    void messengerTexts();
    void promptSelectionEnd_data();
    void promptSelectionEnd();
    void acceptPrompt_data();
    void acceptPrompt();

private:
    // The conf subfolder does not exist at first, so each test starts with no preferences file.
    QString prefsPath() const { return m_dir->filePath(QStringLiteral("conf/prefs.json")); }
    // Seeds the stored state a previous run would have left.
    void store(const QString &server, const std::optional<QString> &token,
               const std::optional<QString> &userText);
    AppSession *newSession(std::shared_ptr<TokenVault> vault = {});
    std::shared_ptr<ApiClient> signIn(const QString &baseUrl);
    // A new store read from disk, so checks see what reached the file rather than the session's
    // memory.
    PreferencesStore storedPrefs() const { return PreferencesStore(prefsPath()); }
    int requestsTo(const QString &path) const;

    // Started once in initTestCase and shared by all tests; init clears its requests and faults.
    testsupport::Server m_server;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::shared_ptr<MemoryVault> m_vault;
    // Owns the session that AppSession::setInstance points at; cleanup resets it.
    std::unique_ptr<AppSession> m_session;
};

void TestSession::initTestCase() {
    QVERIFY(m_server.start());
}

// Each test starts with a new folder and vault, an empty request log, no faults and a reset upload
// manager, so no client or request from an earlier test shows up in its checks.
void TestSession::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_vault = std::make_shared<MemoryVault>();
    m_server->clearRequests();
    m_server->clearFaults();
    UploadManager::instance()->reset();
}

void TestSession::cleanup() {
    // Destroying the session must also unregister it as the global instance; the check fails if
    // the instance outlives the test.
    m_session.reset();
    QCOMPARE(AppSession::instance(), nullptr);
}

void TestSession::store(const QString &server, const std::optional<QString> &token,
                        const std::optional<QString> &userText) {
    PreferencesStore prefs(prefsPath());
    prefs.setString(QStringLiteral("server"), server);
    if (userText) prefs.setString(QStringLiteral("user"), *userText);
    // The token is stored in the vault under the server text exactly as given; nullopt for the
    // token or the user writes nothing.
    if (token) m_vault->store(server, *token);
}

AppSession *TestSession::newSession(std::shared_ptr<TokenVault> vault) {
    // An empty vault argument falls back to the per-test MemoryVault. The assignment destroys any
    // previous session before the new one becomes the global instance.
    m_session = std::make_unique<AppSession>(prefsPath(), vault ? vault : m_vault);
    AppSession::setInstance(m_session.get());
    return m_session.get();
}

std::shared_ptr<ApiClient> TestSession::signIn(const QString &baseUrl) {
    return testsupport::signIn(*m_session, baseUrl);
}

int TestSession::requestsTo(const QString &path) const {
    return m_server.count({}, path);
}

void TestSession::loadWithoutTokenMakesNoRequest_data() {
    QTest::addColumn<std::optional<QString>>("token");
    QTest::newRow("no token") << std::optional<QString>();
    // Both an absent and an empty token count as no token.
    QTest::newRow("empty token") << std::optional<QString>(QString());
}

void TestSession::loadWithoutTokenMakesNoRequest() {
    QFETCH(std::optional<QString>, token);
    // A stored user without a usable token must still not sign in or reach the server.
    store(m_server->baseUrl(), token, QStringLiteral(R"({"id":"u1","username":"demo"})"));
    AppSession *session = newSession();
    QSignalSpy changed(session, &AppSession::changed);
    // A new session reports loading until load() completes.
    QVERIFY(session->loading());

    testsupport::run(session->load());

    QVERIFY(!session->loading());
    QVERIFY(!session->api());
    QVERIFY(!session->signedIn());
    // The whole load emits changed exactly once.
    QCOMPARE(changed.count(), 1);
    QVERIFY(m_server->requests().isEmpty());
    // The server is still remembered even though nobody is signed in.
    QCOMPARE(session->lastServer(), m_server->baseUrl());
}

void TestSession::loadUsesNormalizedServer_data() {
    QTest::addColumn<QString>("stored");
    // Uses the port of the server started in initTestCase, which QTest runs before this data
    // function.
    const QString hostPort = QStringLiteral("127.0.0.1:%1").arg(m_server->port());
    QTest::newRow("without scheme") << hostPort;
    QTest::newRow("trailing slashes") << QStringLiteral("http://%1///").arg(hostPort);
}

void TestSession::loadUsesNormalizedServer() {
    QFETCH(QString, stored);
    const QString token = m_server->issueToken(QStringLiteral("demo"));
    store(stored, token, std::nullopt);
    AppSession *session = newSession();

    testsupport::run(session->load());

    QVERIFY(session->signedIn());
    QCOMPARE(session->api()->baseUrl(), m_server->baseUrl());
    QCOMPARE(session->user()->username, QStringLiteral("demo"));
    QVERIFY(session->disk());
    QVERIFY(session->info());
    QCOMPARE(UploadManager::instance()->client(), session->api());
    // Loading checks the token with exactly one request to /api/v1/me.
    QCOMPARE(requestsTo(QStringLiteral("/api/v1/me")), 1);
    // The stored server text is left as written; only the client's URL is normalized.
    QCOMPARE(storedPrefs().getString(QStringLiteral("server")), stored);
    // The server's answer replaced the missing stored copy.
    const auto user = storedPrefs().getString(QStringLiteral("user"));
    QVERIFY(user);
    QCOMPARE(QJsonDocument::fromJson(user->toUtf8()).object().value("username").toString(),
             QStringLiteral("demo"));
}

void TestSession::loadUnreachableServer_data() {
    QTest::addColumn<std::optional<QString>>("userText");
    QTest::addColumn<bool>("keeps");
    // The session stays signed in offline only when the stored user parses to a JSON object; a
    // missing user, broken JSON or an array signs it out.
    QTest::newRow("stored user") << std::optional<QString>(QStringLiteral(
                                        R"({"id":"u1","username":"anna","display_name":"Анна"})"))
                                 << true;
    QTest::newRow("no stored user") << std::optional<QString>() << false;
    QTest::newRow("user not JSON") << std::optional<QString>(QStringLiteral("{\"id\":")) << false;
    QTest::newRow("user not an object")
        << std::optional<QString>(QStringLiteral(R"(["anna"])")) << false;
}

void TestSession::loadUnreachableServer() {
    QFETCH(std::optional<QString>, userText);
    QFETCH(bool, keeps);
    // A port with no listener, so every request made during load fails.
    const QString server = closedServer();
    store(server, QStringLiteral("secret-token"), userText);
    AppSession *session = newSession();
    QSignalSpy popped(Navigator::instance(), &Navigator::popToFirstRequested);

    testsupport::run(session->load());

    QVERIFY(!session->loading());
    QCOMPARE(session->signedIn(), keeps);
    // Disk and server info come only from the server, so they are absent in both rows.
    QVERIFY(!session->disk());
    QVERIFY(!session->info());
    // When the session cannot stay signed in, both the token and the stored user are removed, but
    // the server address is kept.
    QCOMPARE(m_vault->value(server).has_value(), keeps);
    QCOMPARE(storedPrefs().getString(QStringLiteral("user")), keeps ? userText : std::nullopt);
    QCOMPARE(storedPrefs().getString(QStringLiteral("server")), server);
    // Navigation returns to the first screen only when the session is given up.
    QCOMPARE(popped.count(), keeps ? 0 : 1);
    if (keeps) {
        QCOMPARE(session->user()->username, QStringLiteral("anna"));
        QCOMPARE(UploadManager::instance()->client(), session->api());
    } else {
        QCOMPARE(UploadManager::instance()->client(), nullptr);
    }
}

void TestSession::loadRejectedTokenClears() {
    // A token the server never issued, so it is rejected.
    store(m_server->baseUrl(), QStringLiteral("revoked"),
          QStringLiteral(R"({"id":"u1","username":"demo"})"));
    AppSession *session = newSession();
    QSignalSpy snacks(Messenger::instance(), &Messenger::snack);

    testsupport::run(session->load());

    QVERIFY(!session->loading());
    QVERIFY(!session->api());
    QVERIFY(!session->user());
    QVERIFY(!m_vault->value(m_server->baseUrl()));
    QVERIFY(!storedPrefs().getString(QStringLiteral("user")));
    QCOMPARE(session->lastServer(), m_server->baseUrl());
    QCOMPARE(snacks.count(), 1);
    QCOMPARE(snacks.first().at(0).toString(), kExpiredText);
    // The second argument is the error flag, as in messengerTexts.
    QCOMPARE(snacks.first().at(1).toBool(), true);
}

void TestSession::signInKeepsTokenOutOfPreferences() {
    AppSession *session = newSession();
    QSignalSpy changed(session, &AppSession::changed);
    const auto client = signIn(m_server->baseUrl());
    const QString token = *client->token();

    QVERIFY(session->signedIn());
    QCOMPARE(session->api(), client);
    QCOMPARE(session->user()->username, QStringLiteral("demo"));
    QVERIFY(session->disk());
    QCOMPARE(UploadManager::instance()->client(), client);
    // Sign-in emits changed at least once; the exact number is not fixed here.
    QVERIFY(!changed.isEmpty());
    QCOMPARE(m_vault->value(client->baseUrl()), token);

    QFile file(prefsPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(!bytes.contains(token.toUtf8()));
    // Neither the token value nor the word token may appear anywhere in the file.
    QVERIFY(!bytes.contains("token"));
    QCOMPARE(storedPrefs().getString(QStringLiteral("server")), client->baseUrl());

    // The next start picks the session up again.
    newSession();
    testsupport::run(m_session->load());
    QVERIFY(m_session->signedIn());
    QCOMPARE(m_session->api()->token(), token);
}

void TestSession::signInWithoutCredentialStore() {
    g_sessionLines.clear();
    // Saves the existing handler so recordSessionLines can forward to it and the guard below can
    // restore it.
    g_previousHandler = qInstallMessageHandler(recordSessionLines);
    // The note is an info line, which the category prints only when asked to.
    QLoggingCategory::setFilterRules(QStringLiteral("kiruno.session.info=true"));
    // Restores the filter rules and the handler even when a QVERIFY returns early.
    const auto restore = qScopeGuard([] {
        QLoggingCategory::setFilterRules(QString());
        qInstallMessageHandler(g_previousHandler);
    });
    const auto vault = std::make_shared<RefusingVault>();
    AppSession *session = newSession(vault);
    const auto client = signIn(m_server->baseUrl());
    const QString token = *client->token();
    // A second sign-in of the same run does not repeat the note.
    testsupport::run(session->clear());
    signIn(m_server->baseUrl());

    QVERIFY(session->signedIn());
    QCOMPARE(session->api()->token().has_value(), true);
    // Exactly one note about keeping the token for this run only, across both sign-ins.
    const QStringList notes = g_sessionLines.filter(QStringLiteral("run only"));
    QCOMPARE(notes.size(), 1);
    for (const QString &line : std::as_const(g_sessionLines))
        QVERIFY(!line.contains(token));
    QFile file(prefsPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!file.readAll().contains(token.toUtf8()));

    newSession(vault);
    testsupport::run(m_session->load());
    // RefusingVault kept nothing, so the next session starts signed out but still knows the
    // server.
    QVERIFY(!m_session->api());
    QCOMPARE(m_session->lastServer(), m_server->baseUrl());
}

void TestSession::keychainWithoutStoreKeepsTokenForThisRun() {
    // A session bus that does not exist: the credential store cannot be reached.
    qputenv("DBUS_SESSION_BUS_ADDRESS",
            QByteArray("unix:path=") +
                QFile::encodeName(m_dir->filePath(QStringLiteral("no-bus"))));
    // A vault created while the bus variable points at this path cannot reach a credential store.
    const QString server = QStringLiteral("http://127.0.0.1:1");
    KeychainVault vault;
    // The write reports failure, yet the same instance reads the value back from its own memory.
    QVERIFY(!testsupport::run(vault.write(server, QStringLiteral("t1"))));
    QCOMPARE(testsupport::run(vault.read(server)), QStringLiteral("t1"));
    // A fresh instance has no memory of the value, showing nothing was stored.
    QVERIFY(!testsupport::run(KeychainVault().read(server)));
    testsupport::run(vault.remove(server));
    // Removing also drops the in-memory copy.
    QVERIFY(!testsupport::run(vault.read(server)));
}

void TestSession::logoutClears_data() {
    QTest::addColumn<bool>("serverUp");
    QTest::newRow("server up") << true;
    QTest::newRow("server down") << false;
}

void TestSession::logoutClears() {
    QFETCH(bool, serverUp);
    // A private server, so stopping it in the server down row leaves m_server running for later
    // tests.
    testsupport::Server server;
    QVERIFY(server.start());
    AppSession *session = newSession();
    const auto client = signIn(server->baseUrl());
    const QString token = *client->token();
    // Fetches server info so the test can show that it survives the logout.
    testsupport::run(session->refresh());
    QVERIFY(session->info());
    // With the server stopped, the logout request fails, but local state must still be cleared.
    if (!serverUp) server->stop();
    QSignalSpy changed(session, &AppSession::changed);
    QSignalSpy popped(Navigator::instance(), &Navigator::popToFirstRequested);
    QSignalSpy queue(UploadManager::instance(), &UploadManager::changed);

    testsupport::run(session->logout());

    QVERIFY(!session->api());
    QVERIFY(!session->user());
    QVERIFY(!session->disk());
    QVERIFY(session->info()); // server facts outlive the sign-in
    QCOMPARE(changed.count(), 1);
    QCOMPARE(popped.count(), 1);
    // The upload manager reports one change as it loses its client.
    QCOMPARE(queue.count(), 1);
    QCOMPARE(UploadManager::instance()->client(), nullptr);
    QVERIFY(!m_vault->value(server->baseUrl()));
    QVERIFY(!storedPrefs().getString(QStringLiteral("user")));
    QCOMPARE(session->lastServer(), server->baseUrl());
    if (serverUp) {
        // The logout request must carry the old token as a bearer header exactly once.
        int logouts = 0;
        for (const auto &request : server->requests())
            if (request.path == QLatin1String("/api/v1/auth/logout") &&
                request.header("authorization") == "Bearer " + token.toUtf8())
                ++logouts;
        QCOMPARE(logouts, 1);
    }
}

void TestSession::burstOfUnauthorizedExpiresOnce() {
    AppSession *session = newSession();
    const auto client = signIn(m_server->baseUrl());
    // Every request under /api/v1/files answers 401 with an unauthorized body, so each of the four
    // list calls fails.
    devserver::Fault fault;
    fault.kind = devserver::Fault::Kind::Status;
    fault.pathPrefix = QStringLiteral("/api/v1/files");
    fault.times = -1;
    fault.status = 401;
    fault.body = R"({"error":"Требуется вход","code":"unauthorized"})";
    m_server->addFault(fault);
    QSignalSpy snacks(Messenger::instance(), &Messenger::snack);
    QSignalSpy changed(session, &AppSession::changed);
    QSignalSpy popped(Navigator::instance(), &Navigator::popToFirstRequested);

    QCOMPARE(testsupport::run(failedCalls(client, 4)), 4);
    // The session may react after the calls have returned, so the count is awaited; four
    // rejections must still expire the session only once.
    QTRY_COMPARE(changed.count(), 1);

    QCOMPARE(snacks.count(), 1);
    QCOMPARE(snacks.first(), QVariantList({kExpiredText, true, Messenger::kErrorMs}));
    QCOMPARE(popped.count(), 1);
    QVERIFY(!session->api());
    QVERIFY(!m_vault->value(m_server->baseUrl()));
    QCOMPARE(UploadManager::instance()->client(), nullptr);
}

void TestSession::viewPreferences() {
    AppSession *session = newSession();
    // Before the store is open there is none, and nothing is written.
    QVERIFY(!session->prefs());
    QCOMPARE(AppSession::preferences(), nullptr);
    QCOMPARE(session->lastServer(), QString());
    QVERIFY(!QFile::exists(prefsPath()));

    testsupport::run(session->load());
    // Unset keys return the given default.
    QCOMPARE(session->prefs()->getBool(QStringLiteral("view.grid"), true), true);
    QCOMPARE(session->prefs()->getString(QStringLiteral("view.sort"), QStringLiteral("name")),
             QStringLiteral("name"));
    session->prefs()->setBool(QStringLiteral("view.grid"), false);
    session->prefs()->setString(QStringLiteral("view.sort"), QStringLiteral("date"));

    // A plain setter writes through, so a store reread from disk already sees both values.
    PreferencesStore reread = storedPrefs();
    QCOMPARE(reread.getBool(QStringLiteral("view.grid")), false);
    QCOMPARE(reread.getString(QStringLiteral("view.sort")), QStringLiteral("date"));
    // Kinds do not mix: a boolean is no text.
    QCOMPARE(session->prefs()->getString(QStringLiteral("view.grid"), QStringLiteral("x")),
             QStringLiteral("x"));
}

void TestSession::preferencesRoundTrip() {
    // Both folders a and b are missing and must be created by the first write.
    const QString path = m_dir->filePath(QStringLiteral("a/b/prefs.json"));
    {
        PreferencesStore prefs(path);
        QVERIFY(prefs.setString(QStringLiteral("server"), QStringLiteral("http://нас:8080")));
        QVERIFY(prefs.setBool(QStringLiteral("view.grid"), false));
        QVERIFY(prefs.setString(QStringLiteral("user"), QStringLiteral("{}")));
        // Each setter and remove returns true when the file was saved.
        QVERIFY(prefs.remove(QStringLiteral("user")));
    }
    PreferencesStore prefs(path);
    QCOMPARE(prefs.getString(QStringLiteral("server")), QStringLiteral("http://нас:8080"));
    QCOMPARE(prefs.getBool(QStringLiteral("view.grid")), false);
    QCOMPARE(prefs.getString(QStringLiteral("user")), std::nullopt);
    // Written whole through a replace: no temporary file stays behind.
    QCOMPARE(QDir(QFileInfo(path).path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("prefs.json")});
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The saved file is a JSON object.
    QVERIFY(QJsonDocument::fromJson(file.readAll()).isObject());
}

void TestSession::preferencesWrittenSoon() {
    const QString path = m_dir->filePath(QStringLiteral("soon/prefs.json"));
    PreferencesStore prefs(path);
    // Known at once in memory, on disk once the writes are done, in the order made, and a
    // write that waits for nothing lands after them.
    for (const char *key : {"name", "date", "size"})
        prefs.setStringSoon(QStringLiteral("view.sort"), QString::fromLatin1(key));
    prefs.setBoolSoon(QStringLiteral("view.grid"), false);
    // The last of the three queued values is visible in memory at once.
    QCOMPARE(prefs.getString(QStringLiteral("view.sort")), QStringLiteral("size"));
    // Blocks until every queued write is on disk, so the rereads below see the final values.
    PreferencesStore::waitForWrites();
    QCOMPARE(PreferencesStore(path).getString(QStringLiteral("view.sort")), QStringLiteral("size"));
    QCOMPARE(PreferencesStore(path).getBool(QStringLiteral("view.grid")), false);
    prefs.setStringSoon(QStringLiteral("view.sort"), QStringLiteral("date"));
    // Trace: view.sort is queued as date, then setBool writes grid as true; when setBool returns,
    // the rereads find both date and true.
    QVERIFY(prefs.setBool(QStringLiteral("view.grid"), true));
    QCOMPARE(PreferencesStore(path).getString(QStringLiteral("view.sort")), QStringLiteral("date"));
    QCOMPARE(PreferencesStore(path).getBool(QStringLiteral("view.grid")), true);
    // Queued writes also leave no temporary file behind.
    QCOMPARE(QDir(QFileInfo(path).path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("prefs.json")});
}

void TestSession::preferencesUnreadableFile_data() {
    QTest::addColumn<QByteArray>("content");
    // Empty bytes, truncated JSON, an array and a bare string all read as holding no values.
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not JSON") << QByteArray("{\"kiruno.server\": ");
    QTest::newRow("array") << QByteArray(R"(["kiruno.server"])");
    QTest::newRow("text") << QByteArray(R"("kiruno.server")");
}

void TestSession::preferencesUnreadableFile() {
    QFETCH(QByteArray, content);
    const QString path = m_dir->filePath(QStringLiteral("prefs.json"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();

    PreferencesStore prefs(path);
    QCOMPARE(prefs.getString(QStringLiteral("server")), std::nullopt);
    // The first write replaces the unreadable file with a good one.
    QVERIFY(prefs.setBool(QStringLiteral("view.grid"), true));
    QCOMPARE(PreferencesStore(path).getBool(QStringLiteral("view.grid")), true);
}

void TestSession::preferencesUnwritableFolder() {
    // A plain file where the folder should be: no folder can be made there, even for root.
    const QString blocker = m_dir->filePath(QStringLiteral("blocker"));
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // The folder part of this path is a regular file, so saving cannot create the folder.
    PreferencesStore prefs(blocker + QStringLiteral("/prefs.json"));

    // The failed save must log this warning; if it is not emitted, QTest reports the expected
    // message as missing.
    QTest::ignoreMessage(
        QtWarningMsg, QRegularExpression(QStringLiteral("^Error saving preferences to disk: .+")));
    // The save fails and returns false, but the value is still kept in memory.
    QVERIFY(!prefs.setString(QStringLiteral("view.sort"), QStringLiteral("size")));
    QCOMPARE(prefs.getString(QStringLiteral("view.sort")), QStringLiteral("size"));
}

void TestSession::messengerTexts_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("error");
    QTest::addColumn<int>("durationMs");
    // The kind column selects the call in the switch below; a plain snack lasts 3000 ms and each
    // error 6000 ms.
    QTest::newRow("snack") << 0 << QStringLiteral("Папка создана") << false << 3000;
    QTest::newRow("error snack") << 1 << QStringLiteral("Не вышло") << true << 6000;
    QTest::newRow("api error") << 2 << QStringLiteral("Файл не найден") << true << 6000;
    QTest::newRow("other error") << 3 << QStringLiteral("сбой диска") << true << 6000;
}

void TestSession::messengerTexts() {
    QFETCH(int, kind);
    QFETCH(QString, text);
    QFETCH(bool, error);
    QFETCH(int, durationMs);
    QSignalSpy snacks(Messenger::instance(), &Messenger::snack);

    switch (kind) {
    case 0:
        showSnack(text);
        break;
    case 1:
        showSnack(text, true);
        break;
    case 2:
        showError(ApiException(404, QStringLiteral("not_found"), text));
        break;
    default:
        // Kind 3: an exception that is not an ApiException still shows its message text.
        showError(std::runtime_error(text.toStdString()));
    }

    QCOMPARE(snacks.count(), 1);
    QCOMPARE(snacks.first(), QVariantList({text, error, durationMs}));
}

void TestSession::promptSelectionEnd_data() {
    QTest::addColumn<QString>("initial");
    QTest::addColumn<bool>("selectBaseName");
    QTest::addColumn<int>("end");
    // The end is the position of the last dot: in отпуск.jpg the dot is at 6, so отпуск is
    // selected.
    QTest::newRow("extension") << QStringLiteral("отпуск.jpg") << true << 6;
    // Only the last dot counts: архив.tar is 9 characters.
    QTest::newRow("last dot") << QStringLiteral("архив.tar.gz") << true << 9;
    // A leading dot does not count, so all 7 characters of .bashrc are selected.
    QTest::newRow("hidden file") << QStringLiteral(".bashrc") << true << 7;
    QTest::newRow("no dot") << QStringLiteral("Документы") << true << 9;
    // Without selectBaseName the whole length, 10, is selected.
    QTest::newRow("whole name asked") << QStringLiteral("отпуск.jpg") << false << 10;
    QTest::newRow("empty") << QString() << true << 0;
}

void TestSession::promptSelectionEnd() {
    QFETCH(QString, initial);
    QFETCH(bool, selectBaseName);
    QFETCH(int, end);
    QCOMPARE(Interaction::promptSelectionEnd(initial, selectBaseName), end);
}

void TestSession::acceptPrompt_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<QString>>("accepted");
    QTest::newRow("trimmed") << QStringLiteral("  Новая папка \t")
                             << std::optional<QString>("Новая папка");
    // Text that is blank after trimming is not accepted.
    QTest::newRow("blank") << QStringLiteral(" \n ") << std::optional<QString>();
    QTest::newRow("empty") << QString() << std::optional<QString>();
}

void TestSession::acceptPrompt() {
    QFETCH(QString, text);
    QFETCH(std::optional<QString>, accepted);
    QCOMPARE(Interaction::acceptPrompt(text), accepted);
}

QTEST_GUILESS_MAIN(TestSession)
#include "test_session.moc"
