// The profile page against the in-process reference server: what it shows for each kind of
// user and server, renaming, the password change with its safe handling of the texts, the
// WebDAV address, sign-out, the refreshes, and the view.
#include "account/profilepage.h"
#include "apiclient.h"
#include "appsession.h"
#include "coro.h"
#include "formatting.h"
#include "memoryvault.h"
#include "messagebar.h"
#include "qmlharness.h"
#include "scriptedinteraction.h"
#include "serversettings.h"
#include "shell/theme.h"
#include "signedin.h"
#include "uploadmanager.h"

#include <QClipboard>
#include <QColor>
#include <QFile>
#include <QGuiApplication>
#include <QJSValue>
#include <QLoggingCategory>
#include <QMutex>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using testsupport::child;
using testsupport::findItem;

namespace {

// Every message written while one is installed, with all of the program's categories on.
class LogCapture {
public:
    // Clears lines left by an earlier capture, installs the handler and turns on every kiruno.*
    // category. The lines and the filter rules are process-wide, so two captures at once would
    // share them.
    LogCapture() {
        s_lines.clear();
        m_previous = qInstallMessageHandler(&LogCapture::handle);
        QLoggingCategory::setFilterRules(QStringLiteral("kiruno.*=true"));
    }
    // Undoes the constructor: filter rules back to the defaults, then the previous handler back in
    // place.
    ~LogCapture() {
        QLoggingCategory::setFilterRules(QString());
        qInstallMessageHandler(m_previous);
    }
    static QStringList lines() {
        QMutexLocker lock(&s_mutex);
        return s_lines;
    }

private:
    // Logging can come from any thread, so the mutex guards the shared list. A message without a
    // category is stored with an empty prefix before the space.
    static void handle(QtMsgType, const QMessageLogContext &context, const QString &text) {
        QMutexLocker lock(&s_mutex);
        s_lines.append(QString::fromLatin1(context.category ? context.category : "") +
                       QLatin1Char(' ') + text);
    }

    static inline QMutex s_mutex;
    static inline QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
};

} // namespace

// Profile page tests. init signs in as demo with WebDAV on and clears the fixture's faults and
// request log, so each test starts from the same state.
class TestProfile : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void header_data();
    void header();
    void storage_data();
    void storage();
    void entries_data();
    void entries();
    void entriesOpenScreens();
    void rename();
    void renameCancelled_data();
    void renameCancelled();
    void renameFails();
    void changePassword_data();
    void changePassword();
    void passwordChangeKeepsThisDevice();
    void passwordsLeaveNoTrace();
    void copyWebdav();
    void signOut_data();
    void signOut();
    void refreshes();
    void view();
    void viewWithoutUser();
    void passwordDialog();

private:
    void signInAs(const QString &login, const QString &password);
    void setWebdav(bool on);
    QStringList entryKeys(const ProfilePage &page) const;
    QVariantMap entryOf(const ProfilePage &page, const QString &key) const;

    // The reference server and its accounts; one server serves the whole test case.
    testsupport::SignedIn m_fixture;
    std::unique_ptr<testsupport::QmlHarness> m_qml;
    std::unique_ptr<ScriptedInteraction> m_ui;
    std::unique_ptr<testsupport::MessageBar> m_snacks;
    // An administrator's client used to change the server settings between tests.
    std::shared_ptr<ApiClient> m_admin;
};

// Three accounts are added before start: admin with no quota, demo with 5 << 20 bytes (5 MiB), and
// free with no quota.
void TestProfile::initTestCase() {
    devserver::Account &admin =
        m_fixture.addAccount(QStringLiteral("admin"), QStringLiteral("admin"));
    admin.role = QStringLiteral("admin");
    admin.displayName = QStringLiteral("Администратор");
    admin.quota = 0;
    devserver::Account &demo = m_fixture.addAccount(QStringLiteral("demo"), QStringLiteral("demo"));
    demo.displayName = QStringLiteral("демо Пользователь");
    demo.quota = 5LL << 20;
    devserver::Account &free = m_fixture.addAccount(QStringLiteral("free"), QStringLiteral("free"));
    free.displayName = QStringLiteral("Свободный");
    free.quota = 0;
    QVERIFY(m_fixture.start());
    m_admin = m_fixture.clientFor(QStringLiteral("admin"));
    m_qml = std::make_unique<testsupport::QmlHarness>();
}

// Faults and requests are cleared after signing in and setting WebDAV, so the setup's own requests
// never count in a test.
void TestProfile::init() {
    signInAs(QStringLiteral("demo"), QStringLiteral("demo"));
    setWebdav(true);
    m_fixture->clearFaults();
    m_fixture->clearRequests();
    m_ui = std::make_unique<ScriptedInteraction>();
    m_snacks = std::make_unique<testsupport::MessageBar>();
}

// m_snacks is kept until the next init replaces it.
void TestProfile::cleanup() {
    m_ui.reset();
    m_fixture->clearFaults();
}

// The QML harness and the admin client are released before the server is torn down.
void TestProfile::cleanupTestCase() {
    m_qml.reset();
    m_admin.reset();
    m_fixture.tearDown();
}

// Signs in again only when the login differs or the session has no API client; otherwise the
// current session is kept. The tests pass the login as the password.
void TestProfile::signInAs(const QString &login, const QString &password) {
    if (m_fixture.account.login != login || !m_fixture.session()->api()) {
        m_fixture.signOut();
        m_fixture.account.login = login;
        m_fixture.account.password = password;
        m_fixture.signIn();
    }
    QVERIFY(m_fixture.session()->signedIn());
}

// Saves only when WebDAV or the server name differs, but always refreshes the session so the page
// sees the server's current state. The entries test expects this name.
void TestProfile::setWebdav(bool on) {
    ServerSettings settings = testsupport::run(m_admin->adminSettings());
    if (settings.webdav != on || settings.serverName != u"Домашний сервер") {
        settings.webdav = on;
        settings.serverName = QStringLiteral("Домашний сервер");
        testsupport::run(m_admin->adminSaveSettings(settings));
    }
    testsupport::run(m_fixture.session()->refresh());
}

// Keys in the page's order; the tests compare the whole list, order included.
QStringList TestProfile::entryKeys(const ProfilePage &page) const {
    QStringList keys;
    for (const QVariant &e : page.entries())
        keys.append(e.toMap().value(QStringLiteral("key")).toString());
    return keys;
}

// An empty map when the key is missing, so value lookups on it give defaults.
QVariantMap TestProfile::entryOf(const ProfilePage &page, const QString &key) const {
    for (const QVariant &e : page.entries())
        if (e.toMap().value(QStringLiteral("key")).toString() == key) return e.toMap();
    return {};
}

void TestProfile::header_data() {
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("initial");
    QTest::addColumn<QString>("accountLine");
    // The account line is the login, " · " and the role in lower case. The initial is the first
    // letter of the name upper-cased: "демо" gives "Д".
    QTest::newRow("user, lower-case name") << "demo"
                                           << "демо Пользователь"
                                           << "Д"
                                           << "demo · пользователь";
    QTest::newRow("administrator") << "admin"
                                   << "Администратор"
                                   << "А"
                                   << "admin · администратор";
}

void TestProfile::header() {
    QFETCH(QString, login);
    QFETCH(QString, name);
    QFETCH(QString, initial);
    QFETCH(QString, accountLine);
    signInAs(login, login);
    ProfilePage page;
    QVERIFY(page.hasUser());
    QCOMPARE(page.displayName(), name);
    QCOMPARE(page.initial(), initial);
    QCOMPARE(page.accountLine(), accountLine);
}

void TestProfile::storage_data() {
    QTest::addColumn<QString>("login");
    // The session restored from the stored user while the server does not answer: no disk
    // figures, no server information.
    QTest::addColumn<bool>("restoredOffline");
    // demo has a quota. free has none, so its total comes from the server's disk figures, or is 0
    // when those are unknown.
    QTest::newRow("quota set") << "demo" << false;
    QTest::newRow("no quota, disk known") << "free" << false;
    QTest::newRow("no quota, disk unknown") << "free" << true;
}

void TestProfile::storage() {
    QFETCH(QString, login);
    QFETCH(bool, restoredOffline);
    signInAs(login, login);
    // 1536 bytes are 1.5 KiB, shown as "1,5 КБ"; emptyDrive checks the drive at the end.
    m_fixture.write(QStringLiteral("/kept.bin"), QByteArray(1536, 'k'));
    testsupport::run(m_fixture.session()->refresh());

    std::unique_ptr<AppSession> restored;
    if (restoredOffline) {
        // A second session from the same stored preferences and vault. With /me failing once, load
        // keeps the stored user but has no disk or server information.
        restored = std::make_unique<AppSession>(m_fixture.prefsPath(), m_fixture.vault());
        m_fixture.failNext("GET", QStringLiteral("/api/v1/me"));
        // Made the global instance so the ProfilePage built below reads it; the fixture's session
        // is put back further down.
        AppSession::setInstance(restored.get());
        testsupport::run(restored->load());
        QVERIFY(restored->signedIn());
        QVERIFY(!restored->disk());
        QVERIFY(!restored->info());
    }
    const AppSession *session = AppSession::instance();
    const User user = *session->user();
    QCOMPARE(user.used, 1536);
    {
        ProfilePage page;
        QCOMPARE(page.storageUsed(), 1536.0);
        // Quota set: "used из quota". No quota with disk figures: used, then the server's free
        // space, and the disk total as total. No quota and no figures: used only, total 0.
        if (user.quota > 0) {
            QCOMPARE(page.storageTotal(), double(user.quota));
            QCOMPARE(page.storageLabel(),
                     fmtSize(1536) + QStringLiteral(" из ") + fmtSize(5LL << 20));
            QCOMPARE(page.storageLabel(), QStringLiteral("1,5 КБ из 5 МБ"));
        } else if (session->disk()) {
            QCOMPARE(page.storageTotal(), double(session->disk()->total));
            QCOMPARE(page.storageLabel(), fmtSize(1536) +
                                              QStringLiteral(" занято, на сервере свободно ") +
                                              fmtSize(session->disk()->free));
        } else {
            QCOMPARE(page.storageTotal(), 0.0);
            QCOMPARE(page.storageLabel(), QStringLiteral("1,5 КБ занято"));
        }
    }
    // The global session and the upload client point back at the fixture before restored is
    // destroyed at the end of scope.
    if (restored) {
        AppSession::setInstance(m_fixture.session());
        UploadManager::instance()->setClient(m_fixture.session()->api());
    }
    QVERIFY(m_fixture.emptyDrive());
}

void TestProfile::entries_data() {
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("webdav"); // "on", "off", or "unknown" (no server information)
    QTest::addColumn<QStringList>("keys");
    // The order for a regular user: an administrator gets "admin" in front, and WebDAV off drops
    // "webdav".
    const QStringList user{"shares", "uploads", "sessions", "password",
                           "webdav", "server",  "logout"};
    QTest::newRow("user") << "demo"
                          << "on" << user;
    QTest::newRow("administrator") << "admin"
                                   << "on" << (QStringList{"admin"} + user);
    QTest::newRow("WebDAV off") << "demo"
                                << "off" << QStringList{"shares",   "uploads", "sessions",
                                                        "password", "server",  "logout"};
    // Even with no server information the webdav entry is listed.
    QTest::newRow("server not known yet") << "demo"
                                          << "unknown" << user;
}

void TestProfile::entries() {
    QFETCH(QString, login);
    QFETCH(QString, webdav);
    QFETCH(QStringList, keys);
    signInAs(login, login);
    // For "unknown" WebDAV is on at the server; only the restored session lacks the information.
    setWebdav(webdav != u"off");

    std::unique_ptr<AppSession> restored;
    if (webdav == u"unknown") {
        restored = std::make_unique<AppSession>(m_fixture.prefsPath(), m_fixture.vault());
        m_fixture.failNext("GET", QStringLiteral("/api/v1/me"));
        AppSession::setInstance(restored.get());
        testsupport::run(restored->load());
        QVERIFY(!restored->info());
    }
    const QString base = m_fixture->baseUrl();
    {
        ProfilePage page;
        QCOMPARE(entryKeys(page), keys);
        const QVariantMap server = entryOf(page, QStringLiteral("server"));
        QVERIFY(!server.value(QStringLiteral("tappable")).toBool());
        QVERIFY(server.value(QStringLiteral("divider")).toBool());
        // Without server information, the title falls back to the program's name and the subtitle
        // is the bare base URL.
        if (webdav == u"unknown") {
            QCOMPARE(server.value(QStringLiteral("title")).toString(), QStringLiteral("Кируно"));
            QCOMPARE(server.value(QStringLiteral("subtitle")).toString(), base);
        } else {
            QCOMPARE(server.value(QStringLiteral("title")).toString(),
                     QStringLiteral("Домашний сервер"));
            QCOMPARE(server.value(QStringLiteral("subtitle")).toString(),
                     base + QStringLiteral(" · сервер 1.0.0"));
        }
        if (keys.contains(QStringLiteral("webdav"))) {
            const QVariantMap dav = entryOf(page, QStringLiteral("webdav"));
            QCOMPARE(dav.value(QStringLiteral("title")).toString(),
                     QStringLiteral("Сетевой диск (WebDAV)"));
            QCOMPARE(dav.value(QStringLiteral("subtitle")).toString(),
                     base + QStringLiteral("/dav/"));
            // The WebDAV entry ends in the Copy mark, not the chevron.
            QCOMPARE(dav.value(QStringLiteral("trailing")).toInt(), int(ProfilePage::Copy));
        }
        if (keys.contains(QStringLiteral("admin"))) {
            const QVariantMap admin = entryOf(page, QStringLiteral("admin"));
            QCOMPARE(admin.value(QStringLiteral("title")).toString(),
                     QStringLiteral("Управление сервером"));
            QCOMPARE(admin.value(QStringLiteral("subtitle")).toString(),
                     QStringLiteral("Пользователи, настройки, журнал, устройства"));
        }
        // Only the ways to other screens carry the chevron; only sign-out is in red.
        for (const QString &key : keys) {
            const QVariantMap e = entryOf(page, key);
            // Example: "password" opens a dialog, not a screen, so it carries no chevron, and only
            // "logout" is marked as danger.
            const bool screen = QStringList{"admin", "shares", "uploads", "sessions"}.contains(key);
            QCOMPARE(e.value(QStringLiteral("trailing")).toInt() == ProfilePage::Chevron, screen);
            QCOMPARE(e.value(QStringLiteral("danger")).toBool(), key == u"logout");
        }
        QCOMPARE(entryOf(page, QStringLiteral("logout")).value(QStringLiteral("title")).toString(),
                 QStringLiteral("Выйти"));
    }
    if (restored) {
        AppSession::setInstance(m_fixture.session());
        UploadManager::instance()->setClient(m_fixture.session()->api());
    }
}

void TestProfile::entriesOpenScreens() {
    // Screens pushed through their wrappers.
    const auto screens = [this] {
        QStringList views;
        for (const ScriptedInteraction::Request &r : m_ui->requests)
            if (r.presentation == Interaction::Presentation::Screen) views.append(r.view);
        return views;
    };
    {
        ProfilePage page;
        // For demo, "admin" opens nothing and "server" is not tappable, so exactly three screens
        // are expected.
        for (const char *key : {"shares", "uploads", "sessions", "admin", "server"})
            page.activate(QString::fromLatin1(key));
        QTRY_COMPARE(screens(),
                     (QStringList{"SharesPageView", "UploadsPageView", "MySessionsPageView"}));
    }
    signInAs(QStringLiteral("admin"), QStringLiteral("admin"));
    ProfilePage page;
    page.activate(QStringLiteral("admin"));
    // The count goes on from the three above, as m_ui is the same object throughout the test.
    QTRY_COMPARE(screens().size(), 4);
    QCOMPARE(screens().last(), QStringLiteral("AdminPageView"));
    QVERIFY(m_snacks->isEmpty());
}

void TestProfile::rename() {
    ProfilePage page;
    QSignalSpy changed(&page, &ProfilePage::changed);
    // An answer with blanks at both ends; the PATCH body shows it trimmed.
    m_ui->promptAnswers = {QStringLiteral("  Новое имя  ")};
    testsupport::run(page.rename());
    const auto *asked = m_ui->last(QStringLiteral("prompt"));
    QVERIFY(asked);
    QCOMPARE(asked->text(QStringLiteral("title")), QStringLiteral("Как вас называть"));
    QCOMPARE(asked->text(QStringLiteral("label")), QStringLiteral("Имя"));
    QCOMPARE(asked->text(QStringLiteral("initial")), QStringLiteral("демо Пользователь"));
    QCOMPARE(asked->text(QStringLiteral("ok")), QStringLiteral("Сохранить"));
    const auto patches = m_fixture.requests("PATCH", QStringLiteral("/api/v1/me"));
    QCOMPARE(patches.size(), 1);
    QCOMPARE(patches.at(0).body, QByteArray("{\"displayName\":\"Новое имя\"}"));
    // Shown once the session has read the user again.
    QCOMPARE(m_fixture.count("GET", QStringLiteral("/api/v1/me")), 1);
    QVERIFY(changed.size() >= 1);
    QCOMPARE(page.displayName(), QStringLiteral("Новое имя"));
    QCOMPARE(page.initial(), QStringLiteral("Н"));
    QVERIFY(m_snacks->isEmpty());

    // Renames back so the later tests see the seeded name.
    m_ui->promptAnswers = {QStringLiteral("демо Пользователь")};
    testsupport::run(page.rename());
    QCOMPARE(page.displayName(), QStringLiteral("демо Пользователь"));
}

void TestProfile::renameCancelled_data() {
    QTest::addColumn<std::optional<QString>>("answer");
    // std::nullopt is a cancelled prompt.
    QTest::newRow("cancelled") << std::optional<QString>();
    // The prompt stays open on blank text; a scripted blank answer ends as a cancel.
    QTest::newRow("only spaces") << std::optional<QString>(QStringLiteral("   "));
}

void TestProfile::renameCancelled() {
    QFETCH(std::optional<QString>, answer);
    ProfilePage page;
    m_ui->promptAnswers = {answer};
    testsupport::run(page.rename());
    QCOMPARE(m_ui->count(QStringLiteral("prompt")), 1);
    // Neither the PATCH nor a fresh read of /me is sent.
    QVERIFY(m_fixture->requests().isEmpty());
    QCOMPARE(page.displayName(), QStringLiteral("демо Пользователь"));
}

void TestProfile::renameFails() {
    ProfilePage page;
    // The PATCH fails once; an error snack is shown, the name stays, and /me is not read again.
    m_fixture.failNext("PATCH", QStringLiteral("/api/v1/me"));
    m_ui->promptAnswers = {QStringLiteral("Другое")};
    testsupport::run(page.rename());
    QCOMPARE(m_snacks->shown(),
             (QList<QPair<QString, bool>>{{QStringLiteral("Сбой на сервере"), true}}));
    QCOMPARE(page.displayName(), QStringLiteral("демо Пользователь"));
    QCOMPARE(m_fixture.count("GET", QStringLiteral("/api/v1/me")), 0);
}

void TestProfile::changePassword_data() {
    QTest::addColumn<QVariant>("answer");
    QTest::addColumn<QByteArray>("body"); // empty: nothing sent
    QTest::addColumn<QString>("snack");
    QTest::addColumn<bool>("error");
    // Builds the dialog's answer: a map with oldPassword and newPassword.
    const auto texts = [](const QString &old, const QString &fresh) {
        return QVariant(QVariantMap{{QStringLiteral("oldPassword"), old},
                                    {QStringLiteral("newPassword"), fresh}});
    };
    // An invalid QVariant is a cancelled dialog; the empty body marks that nothing is sent.
    QTest::newRow("cancelled") << QVariant() << QByteArray() << QString() << false;
    // With blanks at both ends: sent as typed.
    QTest::newRow("blanks kept") << texts(QStringLiteral("demo"), QStringLiteral(" ab cd "))
                                 << QByteArray(R"({"oldPassword":"demo","newPassword":" ab cd "})")
                                 << QStringLiteral("Пароль изменён. Другие устройства отключены.")
                                 << false;
    // Short: sent all the same, and the server's refusal is shown.
    QTest::newRow("short") << texts(QStringLiteral("demo"), QStringLiteral(" ab "))
                           << QByteArray(R"({"oldPassword":"demo","newPassword":" ab "})")
                           << QStringLiteral("Пароль должен быть не короче 6 символов") << true;
    QTest::newRow("wrong current password")
        << texts(QStringLiteral("demo "), QStringLiteral("новый пароль"))
        << QByteArray(R"({"oldPassword":"demo ","newPassword":"новый пароль"})")
        << QStringLiteral("Неверный текущий пароль") << true;
    // An empty new password is sent anyway, and the server's refusal text becomes the snack.
    QTest::newRow("refused new password")
        << texts(QStringLiteral("demo"), QString())
        << QByteArray(R"({"oldPassword":"demo","newPassword":""})")
        << QStringLiteral("Новый пароль не может быть пустым") << true;
}

void TestProfile::changePassword() {
    QFETCH(QVariant, answer);
    QFETCH(QByteArray, body);
    QFETCH(QString, snack);
    QFETCH(bool, error);
    ProfilePage page;
    m_ui->answer(QStringLiteral("ChangePasswordDialogView"), answer);
    testsupport::run(page.changePassword());
    QCOMPARE(m_ui->count(QStringLiteral("ChangePasswordDialogView")), 1);
    // The dialog is opened with no properties, so no text is passed into it.
    QVERIFY(m_ui->last(QStringLiteral("ChangePasswordDialogView"))->properties.isEmpty());
    const auto sent = m_fixture.requests("POST", QStringLiteral("/api/v1/me/password"));
    if (body.isEmpty()) {
        QVERIFY(sent.isEmpty());
        QVERIFY(m_snacks->isEmpty());
        return;
    }
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.at(0).body, body);
    QCOMPARE(m_snacks->shown(), (QList<QPair<QString, bool>>{{snack, error}}));
    QVERIFY(m_fixture.session()->signedIn());
    // Only a successful change alters the stored password, so only then is it set back.
    if (!error) {
        // Back to the password the other tests sign in with.
        QVERIFY(m_fixture->setPassword(QStringLiteral("demo"), QStringLiteral("demo")));
    }
}

void TestProfile::passwordChangeKeepsThisDevice() {
    // A second demo login standing for another device, and a client of a different user, both made
    // before the change.
    const std::shared_ptr<ApiClient> otherDevice = m_fixture.clientFor(QStringLiteral("demo"));
    const std::shared_ptr<ApiClient> otherUser = m_fixture.clientFor(QStringLiteral("free"));
    ProfilePage page;
    m_ui->answer(QStringLiteral("ChangePasswordDialogView"),
                 QVariantMap{{QStringLiteral("oldPassword"), QStringLiteral("demo")},
                             {QStringLiteral("newPassword"), QStringLiteral("сменённый")}});
    testsupport::run(page.changePassword());
    QCOMPARE(m_snacks->shown(),
             (QList<QPair<QString, bool>>{
                 {QStringLiteral("Пароль изменён. Другие устройства отключены."), false}}));
    // This device goes on with its own token; the other one must sign in again.
    testsupport::run(m_fixture.session()->refresh());
    QVERIFY(m_fixture.session()->signedIn());
    try {
        // ApiException with status 401 is the expected path; a successful call fails the test.
        testsupport::run(otherDevice->me());
        QFAIL("the other device is still signed in");
    } catch (const ApiException &e) {
        QCOMPARE(e.status(), 401);
    }
    // The other user's session is untouched; a throw here fails the test.
    testsupport::run(otherUser->me());
    // Puts demo's password back for the tests that follow.
    QVERIFY(m_fixture->setPassword(QStringLiteral("demo"), QStringLiteral("demo")));
}

void TestProfile::passwordsLeaveNoTrace() {
    const QString oldPassword = QStringLiteral("demo");
    const QString newPassword = QStringLiteral("Секрет-42");
    const QString wrongPassword = QStringLiteral("неверный-17");
    // A known clipboard text, checked at the end to show that neither password was copied.
    QGuiApplication::clipboard()->setText(QStringLiteral("прежнее"));
    {
        LogCapture log;
        ProfilePage page;
        // Two queued answers, taken one per changePassword call. The first has a wrong current
        // password and fails; the second succeeds. That gives the two snacks counted below.
        m_ui->answer(QStringLiteral("ChangePasswordDialogView"),
                     QVariantMap{{QStringLiteral("oldPassword"), wrongPassword},
                                 {QStringLiteral("newPassword"), newPassword}});
        m_ui->answer(QStringLiteral("ChangePasswordDialogView"),
                     QVariantMap{{QStringLiteral("oldPassword"), oldPassword},
                                 {QStringLiteral("newPassword"), newPassword}});
        testsupport::run(page.changePassword());
        testsupport::run(page.changePassword());
        testsupport::run(m_fixture.session()->refresh());
        QCOMPARE(m_snacks->shown().size(), 2);
        QVERIFY(!LogCapture::lines().isEmpty()); // the categories were on
        // Each captured line, category included, must hold neither the new password nor the wrong
        // one.
        for (const QString &line : LogCapture::lines()) {
            QVERIFY2(!line.contains(newPassword), qPrintable(line));
            QVERIFY2(!line.contains(wrongPassword), qPrintable(line));
        }
    }
    // The preferences file is read after the successful change and refresh, when anything stored
    // would be on disk.
    QFile prefs(m_fixture.prefsPath());
    QVERIFY(prefs.open(QIODevice::ReadOnly));
    const QString stored = QString::fromUtf8(prefs.readAll());
    QVERIFY(!stored.contains(newPassword));
    QVERIFY(!stored.contains(wrongPassword));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("прежнее"));
    // Restores demo's password for the tests that follow.
    QVERIFY(m_fixture->setPassword(QStringLiteral("demo"), oldPassword));
}

void TestProfile::copyWebdav() {
    // Cleared first, so the check below shows that activate did the copy.
    QGuiApplication::clipboard()->setText(QString());
    ProfilePage page;
    page.activate(QStringLiteral("webdav"));
    // The address is the base URL followed by "/dav/".
    QCOMPARE(QGuiApplication::clipboard()->text(), m_fixture->baseUrl() + QStringLiteral("/dav/"));
    QCOMPARE(m_snacks->shown(),
             (QList<QPair<QString, bool>>{
                 {QStringLiteral("Адрес скопирован. Логин и пароль — как для входа."), false}}));
}

void TestProfile::signOut_data() {
    QTest::addColumn<bool>("confirmed");
    QTest::newRow("declined") << false;
    QTest::newRow("confirmed") << true;
}

void TestProfile::signOut() {
    QFETCH(bool, confirmed);
    const std::shared_ptr<ApiClient> client = m_fixture.client();
    ProfilePage page;
    QSignalSpy changed(&page, &ProfilePage::changed);
    // One scripted answer for the confirm; declining leaves the session signed in.
    m_ui->confirmAnswers = {confirmed};
    testsupport::run(page.signOut());
    const auto *asked = m_ui->last(QStringLiteral("confirm"));
    QVERIFY(asked);
    QCOMPARE(asked->text(QStringLiteral("title")), QStringLiteral("Выйти?"));
    QCOMPARE(asked->text(QStringLiteral("message")),
             QStringLiteral("Чтобы снова открыть файлы, нужно будет подключиться к серверу."));
    QCOMPARE(asked->text(QStringLiteral("confirmLabel")), QStringLiteral("Выйти"));
    // The sign-out confirm is not styled as dangerous, even though the entry itself is red.
    QVERIFY(!asked->value(QStringLiteral("danger")).toBool());
    QCOMPARE(m_fixture.count("POST", QStringLiteral("/api/v1/auth/logout")), confirmed ? 1 : 0);
    QCOMPARE(m_fixture.session()->signedIn(), !confirmed);
    QCOMPARE(page.hasUser(), !confirmed);
    // Once signed out, the page has no user and lists no entries.
    QCOMPARE(page.entries().isEmpty(), confirmed);
    if (!confirmed) return;
    QVERIFY(changed.size() >= 1);
    // The token is no more on the server.
    try {
        testsupport::run(client->me());
        QFAIL("the old token still works");
    } catch (const ApiException &e) {
        QCOMPARE(e.status(), 401);
    }
}

void TestProfile::refreshes() {
    ProfilePage page;
    QSignalSpy changed(m_fixture.session(), &AppSession::changed);
    // The first show reads the session again once, and only once.
    page.shown();
    page.shown();
    QTRY_COMPARE(changed.size(), 1);
    QCOMPARE(m_fixture.count("GET", QStringLiteral("/api/v1/me")), 1);
    // Its failure is heard of by nobody; a pull reports it.
    m_fixture.failNext("GET", QStringLiteral("/api/v1/me"));
    // With false the failure shows no snack; with true the same failure shows the error snack.
    testsupport::run(page.refresh(false));
    QVERIFY(m_snacks->isEmpty());
    m_fixture.failNext("GET", QStringLiteral("/api/v1/me"));
    testsupport::run(page.refresh(true));
    QCOMPARE(m_snacks->shown(),
             (QList<QPair<QString, bool>>{{QStringLiteral("Сбой на сервере"), true}}));
    // A failed refresh keeps the user that was already loaded.
    QVERIFY(page.hasUser());
    QCOMPARE(page.displayName(), QStringLiteral("демо Пользователь"));
}

void TestProfile::view() {
    // Any warning while the view is created or used fails the test.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    QQuickWindow window;
    std::unique_ptr<QObject> view = m_qml->create(
        QStringLiteral("ProfilePageView"),
        {{QStringLiteral("width"), 800.0}, {QStringLiteral("height"), 700.0}}, window, {800, 700});
    QVERIFY(view);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *root = qobject_cast<QQuickItem *>(view.get());
    // The first show reads the session again.
    QTRY_COMPARE(m_fixture.count("GET", QStringLiteral("/api/v1/me")), 1);
    QTRY_VERIFY(findItem(root, QStringLiteral("nameLabel")));
    QCOMPARE(findItem(root, QStringLiteral("nameLabel"))->property("text").toString(),
             QStringLiteral("демо Пользователь"));
    QCOMPARE(findItem(root, QStringLiteral("accountLabel"))->property("text").toString(),
             QStringLiteral("demo · пользователь"));
    QCOMPARE(findItem(root, QStringLiteral("initialLabel"))->property("text").toString(),
             QStringLiteral("Д"));
    // With a user, the app bar is visible; demo has no admin entry.
    QVERIFY(child(view.get(), "appBar")->isVisible());
    QVERIFY(!findItem(root, QStringLiteral("entry_admin")));
    QQuickItem *logout = findItem(root, QStringLiteral("entry_logout"));
    QVERIFY(logout);
    // The sign-out title uses the theme's error colour.
    QCOMPARE(findItem(logout, QStringLiteral("titleLabel"))->property("color").value<QColor>(),
             Theme::instance()->error());
    QVERIFY(findItem(root, QStringLiteral("entry_webdav")));

    // Arrows and Enter over the entries: from "Мои ссылки" down to the password, which asks.
    QQuickItem *focusTarget = view->property("focusTarget").value<QQuickItem *>();
    QVERIFY(focusTarget);
    // Focus starts on "shares", demo's first entry. Three Down presses pass uploads and sessions
    // and land on password, whose Return opens the dialog.
    focusTarget->forceActiveFocus();
    QTRY_VERIFY(findItem(root, QStringLiteral("entry_shares"))->hasActiveFocus());
    QTest::keyClick(&window, Qt::Key_Down);
    QTest::keyClick(&window, Qt::Key_Down);
    QTest::keyClick(&window, Qt::Key_Down);
    QTRY_VERIFY(findItem(root, QStringLiteral("entry_password"))->hasActiveFocus());
    QTest::keyClick(&window, Qt::Key_Return);
    QTRY_COMPARE(m_ui->count(QStringLiteral("ChangePasswordDialogView")), 1);
    // F2 renames.
    QTest::keyClick(&window, Qt::Key_F2);
    QTRY_COMPARE(m_ui->count(QStringLiteral("prompt")), 1);

    // The page follows the session: WebDAV turned off takes its entry away, and the keyboard
    // stays on the entry it was on.
    setWebdav(false);
    QTRY_VERIFY(!findItem(root, QStringLiteral("entry_webdav")));
    // WebDAV comes after password, so removing it leaves focus where it was.
    QTRY_VERIFY(findItem(root, QStringLiteral("entry_password"))->hasActiveFocus());
}

void TestProfile::viewWithoutUser() {
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    // Installs a signed-out session in place of the fixture's; restore puts the fixture's back
    // after the window is gone.
    testsupport::SignedOutSession nobody;
    nobody.install();
    {
        QQuickWindow window;
        std::unique_ptr<QObject> view =
            m_qml->create(QStringLiteral("ProfilePageView"),
                          {{QStringLiteral("width"), 800.0}, {QStringLiteral("height"), 600.0}},
                          window, {800, 600});
        QVERIFY(view);
        // Without a user, neither the app bar nor the list is shown and no focus target is
        // offered.
        QVERIFY(!child(view.get(), "appBar")->isVisible());
        QVERIFY(!child(view.get(), "profileList")->isVisible());
        QVERIFY(!view->property("focusTarget").value<QQuickItem *>());
    }
    nobody.restore();
    // Nothing was read from the server while signed out.
    QCOMPARE(m_fixture.count("GET", QStringLiteral("/api/v1/me")), 0);
}

void TestProfile::passwordDialog() {
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    QQuickWindow window;
    std::unique_ptr<QObject> dialog =
        m_qml->create(QStringLiteral("ChangePasswordDialogView"), {}, window, {800, 600});
    QVERIFY(dialog);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(dialog->property("title").toString(), QStringLiteral("Сменить пароль"));
    auto *current = dialog->findChild<QQuickItem *>(QStringLiteral("currentPasswordField"));
    auto *fresh = dialog->findChild<QQuickItem *>(QStringLiteral("newPasswordField"));
    QVERIFY(current && fresh);

    // Opens the dialog, types " old " into the current field and "abc" into the new one. The
    // blanks at both ends show that nothing gets trimmed.
    const auto fill = [&] {
        QMetaObject::invokeMethod(dialog.get(), "open");
        QTRY_VERIFY(dialog->property("opened").toBool());
        QTRY_VERIFY(current->hasActiveFocus());
        for (const char c : QByteArrayLiteral(" old "))
            QTest::keyClick(&window, c);
        fresh->forceActiveFocus();
        for (const char c : QByteArrayLiteral("abc"))
            QTest::keyClick(&window, c);
    };
    const int password = 2; // TextInput.Password
    QCOMPARE(current->property("echoMode").toInt(), password);
    QCOMPARE(fresh->property("echoMode").toInt(), password);

    // Cancelled: no answer, and nothing typed stays in the fields.
    fill();
    // The five typed characters show as five mask dots.
    QCOMPARE(current->property("displayText").toString(), QStringLiteral("•••••"));
    // A masked field copies nothing.
    QGuiApplication::clipboard()->setText(QStringLiteral("прежнее"));
    // Copy is tried through the item's own methods and through the key shortcut; the clipboard
    // must keep its text either way.
    QMetaObject::invokeMethod(fresh, "selectAll");
    QMetaObject::invokeMethod(fresh, "copy");
    QTest::keySequence(&window, QKeySequence::Copy);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("прежнее"));
    QMetaObject::invokeMethod(dialog->findChild<QQuickItem *>(QStringLiteral("cancelButton")),
                              "clicked");
    QTRY_VERIFY(!dialog->property("visible").toBool());
    // A cancel leaves no answer, and the fields are emptied.
    QVERIFY(!dialog->property("answer").isValid());
    QCOMPARE(current->property("text").toString(), QString());
    QCOMPARE(fresh->property("text").toString(), QString());

    // "Сменить": both texts exactly as typed, then emptied fields.
    fill();
    QTest::keyClick(&window, Qt::Key_Return);
    QTRY_VERIFY(!dialog->property("visible").toBool());
    const QVariant answer = dialog->property("answer");
    // The answer may arrive as a QJSValue from QML or as a plain map; either way it becomes a
    // QVariantMap.
    const QVariantMap texts = answer.metaType() == QMetaType::fromType<QJSValue>()
                                  ? answer.value<QJSValue>().toVariant().toMap()
                                  : answer.toMap();
    QCOMPARE(texts.value(QStringLiteral("oldPassword")).toString(), QStringLiteral(" old "));
    QCOMPARE(texts.value(QStringLiteral("newPassword")).toString(), QStringLiteral("abc"));
    // The fields are emptied once the answer is taken.
    QCOMPARE(current->property("text").toString(), QString());
    QCOMPARE(fresh->property("text").toString(), QString());
}

QTEST_MAIN(TestProfile)
#include "test_profile.moc"
