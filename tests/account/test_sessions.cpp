// The user's device sessions against the in-process reference server: the row texts and
// icons, loading with the session in use marked, disconnecting another device, and the view.
#include "account/mysessionspage.h"
#include "common/sessionrow.h"
#include "apiclient.h"
#include "appsession.h"
#include "async.h"
#include "coro.h"
#include "formatting.h"
#include "httptransport.h"
#include "messagebar.h"
#include "qmlharness.h"
#include "scriptedinteraction.h"
#include "signedin.h"

#include <QAbstractItemModelTester>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTest>

#include <memory>

using testsupport::child;
using testsupport::findItem;

// Each test slot runs against one signed-in fixture that is started once in initTestCase and torn
// down in cleanupTestCase; init() brings it back to a single session for this device before every
// slot, so each slot starts from one session and adds its own.
class TestSessions : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void rowTexts_data();
    void rowTexts();
    void loadMarksThisDevice();
    void revoke();
    void revokeNeverThisDevice();
    void revokeFails();
    void loadFailsThenRetries();
    void view();

private:
    // Another device of demo signed in through the protocol: "app" (as this program does) or
    // "web" (a browser, which names no client).
    std::shared_ptr<ApiClient> otherDevice(const QString &device, const QString &kind);
    // Asks the server for the client's own account: an answer means the token still works, a 401
    // means its session has ended, and any other error is rethrown so the test stops instead of
    // reading it as signed out.
    static bool signedIn(const std::shared_ptr<ApiClient> &client);

    // Shared across every slot; the client it hands out is this device's session, the one marked
    // current in the loaded lists.
    testsupport::SignedIn m_fixture;
    std::unique_ptr<testsupport::QmlHarness> m_qml;
    // Made new in init() and dropped in cleanup(); view() checks that nothing went through it.
    std::unique_ptr<ScriptedInteraction> m_ui;
    // Made new in init(), so shown() holds only the current slot's messages; each entry pairs the
    // text with a flag, which is false for "Устройство отключено" and true for "Сбой на сервере"
    // in these tests.
    std::unique_ptr<testsupport::MessageBar> m_snacks;
};

void TestSessions::initTestCase() {
    // Set before start() so this device's session carries this name; loadMarksThisDevice and view
    // look for it as "Linux · стол (это устройство)".
    m_fixture.account.device = QStringLiteral("Linux · стол");
    // A failed start inside initTestCase skips every slot.
    QVERIFY(m_fixture.start());
    m_qml = std::make_unique<testsupport::QmlHarness>();
}

void TestSessions::init() {
    // Only this device is left: a password change ends every other one.
    testsupport::run(m_fixture.client()->changePassword(QStringLiteral("demo"),
                                                         QStringLiteral("demo-sessions")));
    // Back to the seeded password for the sign-ins below, without ending this device.
    QVERIFY(m_fixture->setPassword(QStringLiteral("demo"), QStringLiteral("demo")));
    // Drops faults left by failNext, in case a failing call never ran.
    m_fixture->clearFaults();
    // Empties the request log, so counts in a slot include only that slot's requests.
    m_fixture->clearRequests();
    m_ui = std::make_unique<ScriptedInteraction>();
    m_snacks = std::make_unique<testsupport::MessageBar>();
}

void TestSessions::cleanup() {
    m_ui.reset();
}

void TestSessions::cleanupTestCase() {
    // Torn down in the reverse order of initTestCase: the QML harness first, then the server.
    m_qml.reset();
    m_fixture.tearDown();
}

// Uses its own client and transport, so its token stays apart from the fixture's session. It signs
// in as demo with password "demo", which init() restores. The "app" path goes through login(); the
// "web" path posts the raw JSON with no client field. The loaded row for that raw sign-in shows
// the computer icon.
std::shared_ptr<ApiClient> TestSessions::otherDevice(const QString &device, const QString &kind) {
    auto client =
        std::make_shared<ApiClient>(m_fixture->baseUrl(), std::make_shared<HttpTransport>());
    if (kind == u"app") {
        client->setToken(
            testsupport::run(client->login(QStringLiteral("demo"), QStringLiteral("demo"), device))
                .token);
    } else {
        const QJsonObject answer = testsupport::run(
            client->obj("POST", QStringLiteral("/api/v1/auth/login"), {},
                        JsonFields{{QStringLiteral("username"), QStringLiteral("demo")},
                                   {QStringLiteral("password"), QStringLiteral("demo")},
                                   {QStringLiteral("device"), device}}));
        client->setToken(answer.value(QStringLiteral("token")).toString());
    }
    return client;
}

bool TestSessions::signedIn(const std::shared_ptr<ApiClient> &client) {
    try {
        testsupport::run(client->me());
        return true;
    } catch (const ApiException &e) {
        // Only an ended session is turned into false.
        if (e.status() != 401) throw;
        return false;
    }
}

// Each row gives the session fields (client, ip, whether lastSeen is set, current) plus showUser
// and the expected title, subtitle and icon.
void TestSessions::rowTexts_data() {
    QTest::addColumn<QString>("client");
    QTest::addColumn<QString>("ip");
    QTest::addColumn<bool>("seen");
    QTest::addColumn<bool>("current");
    QTest::addColumn<bool>("showUser");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("subtitle"); // %seen stands for the short date of the activity
    QTest::addColumn<QString>("icon");
    // A current session gets " (это устройство)" appended to its device name. The "app" client
    // gets the phone icon.
    QTest::newRow("this device") << "app"
                                 << "10.0.0.7" << true << true << false
                                 << "Windows · ПК (это устройство)"
                                 << "10.0.0.7 · активность %seen"
                                 << "phone";
    // The "web" client is the only one here that gets the computer icon.
    QTest::newRow("browser") << "web"
                             << "10.0.0.8" << true << false << false << "Windows · ПК"
                             << "10.0.0.8 · активность %seen"
                             << "computer";
    // An empty address is shown as "—" in the subtitle.
    QTest::newRow("no address") << "app"
                                << "" << true << false << false << "Windows · ПК"
                                << "— · активность %seen"
                                << "phone";
    // Without a lastSeen, nothing follows "активность ". The empty client still gets the phone
    // icon.
    QTest::newRow("never seen") << ""
                                << "10.0.0.9" << false << false << false << "Windows · ПК"
                                << "10.0.0.9 · активность "
                                << "phone";
    // With showUser set, the title gets the username as a prefix, "demo — ", in front of the
    // device and the marker.
    QTest::newRow("with the login")
        << "web"
        << "10.0.0.8" << true << true << true << "demo — Windows · ПК (это устройство)"
        << "10.0.0.8 · активность %seen"
        << "computer";
}

void TestSessions::rowTexts() {
    QFETCH(QString, client);
    QFETCH(QString, ip);
    QFETCH(bool, seen);
    QFETCH(bool, current);
    QFETCH(bool, showUser);
    QFETCH(QString, title);
    QFETCH(QString, subtitle);
    QFETCH(QString, icon);
    DeviceSession session;
    session.id = QStringLiteral("s1");
    session.username = QStringLiteral("demo");
    session.device = QStringLiteral("Windows · ПК");
    session.client = client;
    session.ip = ip;
    session.current = current;
    // When seen is false, lastSeen keeps its default value.
    if (seen) session.lastSeen = QDateTime(QDate(2030, 3, 5), QTime(9, 15));
    // The expected date comes from the same fmtShortDate, so the test does not depend on a date
    // format.
    subtitle.replace(QStringLiteral("%seen"), fmtShortDate(session.lastSeen));
    QCOMPARE(SessionRow::title(session, showUser), title);
    QCOMPARE(SessionRow::subtitle(session), subtitle);
    QCOMPARE(SessionRow::icon(session), icon);
    // QML asks with the map a list hands to its rows; the same answers.
    const QVariantMap map = sessionToVariant(session);
    QCOMPARE(SessionRow::title(map, showUser), title);
    QCOMPARE(SessionRow::subtitle(map), subtitle);
    QCOMPARE(SessionRow::icon(map), icon);
}

// Two sessions exist: this device and a browser signed in here.
void TestSessions::loadMarksThisDevice() {
    const auto browser = otherDevice(QStringLiteral("Firefox · Linux"), QStringLiteral("web"));
    MySessionsPage page;
    // The tester watches the model's signals while load() fills it.
    QAbstractItemModelTester tester(page.items());
    testsupport::run(page.load());
    QCOMPARE(page.loadState()->status(), LoadState::Ready);
    const QList<DeviceSession> &sessions = page.items()->records();
    // Exactly two: init() ended every other session before the browser signed in.
    QCOMPARE(sessions.size(), 2);
    int current = 0;
    for (const DeviceSession &s : sessions) {
        if (s.current) {
            ++current;
            QCOMPARE(SessionRow::title(s, false), QStringLiteral("Linux · стол (это устройство)"));
            QCOMPARE(SessionRow::icon(s), QStringLiteral("phone"));
        } else {
            QCOMPARE(SessionRow::title(s, false), QStringLiteral("Firefox · Linux"));
            QCOMPARE(SessionRow::icon(s), QStringLiteral("computer"));
            // The in-process server sees the browser's requests from the loopback address.
            QCOMPARE(SessionRow::subtitle(s),
                     QStringLiteral("127.0.0.1 · активность ") + fmtShortDate(s.lastSeen));
        }
    }
    QCOMPARE(current, 1);
    // The roles that QML reads give the same id and device as records() for row 0.
    const QModelIndex first = page.items()->index(0);
    QCOMPARE(page.items()->data(first, DeviceSessionList::IdRole).toString(), sessions.at(0).id);
    QCOMPARE(page.items()->data(first, DeviceSessionList::SessionRole).toMap().value("device"),
             QVariant(sessions.at(0).device));
}

void TestSessions::revoke() {
    const auto phone = otherDevice(QStringLiteral("Android · Pixel"), QStringLiteral("app"));
    MySessionsPage page;
    testsupport::run(page.load());
    QCOMPARE(page.items()->rowCount(), 2);
    // With two rows, exactly one is not current, so other ends up as the phone's id.
    QString other;
    for (const DeviceSession &s : page.items()->records())
        if (!s.current) other = s.id;
    // Cleared after load(), so the GET count below counts only the reload that follows the
    // revocation.
    m_fixture->clearRequests();
    testsupport::run(page.revoke(other));
    // Exactly one DELETE, addressed by the session id.
    QCOMPARE(m_fixture.count("DELETE", QStringLiteral("/api/v1/me/sessions/") + other), 1);
    QCOMPARE(m_snacks->shown(),
             (QList<QPair<QString, bool>>{{QStringLiteral("Устройство отключено"), false}}));
    // Loaded again from the server.
    QCOMPARE(m_fixture.count("GET", QStringLiteral("/api/v1/me/sessions")), 1);
    QCOMPARE(page.items()->rowCount(), 1);
    QVERIFY(page.items()->records().at(0).current);
    // The phone's token is refused, while this device stays signed in.
    QVERIFY(!signedIn(phone));
    QVERIFY(m_fixture.session()->signedIn());
}

// Revoking the current session or an unknown id sends no request and shows no message.
void TestSessions::revokeNeverThisDevice() {
    MySessionsPage page;
    testsupport::run(page.load());
    QCOMPARE(page.items()->rowCount(), 1);
    m_fixture->clearRequests();
    // With one row, keyAt(0) is this device's own session.
    testsupport::run(page.revoke(page.items()->keyAt(0)));
    testsupport::run(page.revoke(QStringLiteral("no-such-session")));
    QVERIFY(m_fixture->requests().isEmpty());
    QVERIFY(m_snacks->isEmpty());
}

void TestSessions::revokeFails() {
    const auto phone = otherDevice(QStringLiteral("Android · Pixel"), QStringLiteral("app"));
    MySessionsPage page;
    testsupport::run(page.load());
    // Index of the phone's row: 1 if row 0 is this device, otherwise 0.
    const int other = page.items()->records().at(0).current ? 1 : 0;
    m_fixture->clearRequests();
    // The next DELETE to a session fails with a server error.
    m_fixture.failNext("DELETE", QStringLiteral("/api/v1/me/sessions/"));
    testsupport::run(reported(page.revoke(page.items()->keyAt(other))));
    QCOMPARE(m_snacks->shown(),
             (QList<QPair<QString, bool>>{{QStringLiteral("Сбой на сервере"), true}}));
    // After the failure there is no reload: both rows stay, and the phone keeps working.
    QCOMPARE(m_fixture.count("GET", QStringLiteral("/api/v1/me/sessions")), 0);
    QCOMPARE(page.items()->rowCount(), 2);
    QVERIFY(signedIn(phone));
}

void TestSessions::loadFailsThenRetries() {
    MySessionsPage page;
    m_fixture.failNext("GET", QStringLiteral("/api/v1/me/sessions"));
    testsupport::run(page.load());
    // A failed first load sets the status to Failed and keeps the message in the load state.
    // m_snacks stays empty through both failures in this slot.
    QCOMPARE(page.loadState()->status(), LoadState::Failed);
    QCOMPARE(page.loadState()->error(), QStringLiteral("Сбой на сервере"));
    // Loading again after the failure succeeds and replaces the Failed state.
    testsupport::run(page.load());
    QCOMPARE(page.loadState()->status(), LoadState::Ready);
    QCOMPARE(page.items()->rowCount(), 1);
    // A failed reload keeps the list and says nothing.
    m_fixture.failNext("GET", QStringLiteral("/api/v1/me/sessions"));
    testsupport::run(page.load());
    QCOMPARE(page.loadState()->status(), LoadState::Ready);
    QCOMPARE(page.items()->rowCount(), 1);
    QVERIFY(m_snacks->isEmpty());
}

void TestSessions::view() {
    // Any warning, including QML binding errors, fails the test.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    const auto browser = otherDevice(QStringLiteral("Firefox · Linux"), QStringLiteral("web"));
    QQuickWindow window;
    std::unique_ptr<QObject> view = m_qml->create(
        QStringLiteral("MySessionsPageView"),
        {{QStringLiteral("width"), 800.0}, {QStringLiteral("height"), 600.0}}, window, {800, 600});
    QVERIFY(view);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(child(view.get(), "title")->property("text").toString(),
             QStringLiteral("Мои устройства"));
    // QTRY polls the event loop until the list exists and, below, until it holds both rows.
    QTRY_VERIFY(child(view.get(), "sessionList"));
    auto *list = child(view.get(), "sessionList");
    QTRY_COMPARE(list->property("count").toInt(), 2);

    // Each row by its title: this device without the button, the browser with it.
    QQuickItem *mine = nullptr;
    QQuickItem *other = nullptr;
    // Rows are matched by title among the content item's children, because their order there is
    // not fixed.
    const QList<QQuickItem *> tiles =
        list->property("contentItem").value<QQuickItem *>()->childItems();
    for (QQuickItem *item : tiles) {
        const QString title = item->property("title").toString();
        if (title == u"Linux · стол (это устройство)") mine = item;
        if (title == u"Firefox · Linux") other = item;
    }
    QVERIFY(mine && other);
    QVERIFY(!findItem(mine, QStringLiteral("revokeButton"))->isVisible());
    QQuickItem *button = findItem(other, QStringLiteral("revokeButton"));
    QVERIFY(button->isVisible());
    QCOMPARE(findItem(mine, QStringLiteral("leadingIcon"))->property("icon").toString(),
             QStringLiteral("phone"));
    QCOMPARE(findItem(other, QStringLiteral("leadingIcon"))->property("icon").toString(),
             QStringLiteral("computer"));

    // Delete on this device's row does nothing; the button disconnects the other at once.
    QQuickItem *focusTarget = view->property("focusTarget").value<QQuickItem *>();
    focusTarget->forceActiveFocus();
    auto *page = view->property("controller").value<MySessionsPage *>();
    // Points the current row at this device, found by the id in that row's session map.
    list->setProperty(
        "currentIndex",
        page->items()->rowOf(mine->property("session").toMap().value("id").toString()));
    // This Delete sends no request: the single DELETE counted below belongs to the button's
    // revocation.
    QTest::keyClick(&window, Qt::Key_Delete);
    // Emits the button's clicked signal directly, without a mouse event.
    QMetaObject::invokeMethod(button, "clicked");
    QTRY_COMPARE(list->property("count").toInt(), 1);
    // Loaded again: the first load and the one after the revocation.
    QTRY_COMPARE(m_fixture.count("GET", QStringLiteral("/api/v1/me/sessions")), 2);
    // Waits until the reload has finished before checking requests and messages.
    QTRY_VERIFY(!page->loadState()->busy());
    QCOMPARE(m_fixture.requestsUnder("DELETE", QStringLiteral("/api/v1/me/sessions/")).size(), 1);
    QCOMPARE(m_snacks->shown(),
             (QList<QPair<QString, bool>>{{QStringLiteral("Устройство отключено"), false}}));
    QVERIFY(!signedIn(browser));
    // Neither the key nor the button asked anything through the scripted interaction.
    QVERIFY(m_ui->requests.isEmpty());
}

// QTEST_MAIN builds main(), which runs every private slot. The .moc include is needed because a
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestSessions)
#include "test_sessions.moc"
