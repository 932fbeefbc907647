// The recent files page against the in-process reference server: loading, opening an entry
// over the whole list, reloading after a change, and the view in every body state.
#include "apiclient.h"
#include "coro.h"
#include "formatting.h"
#include "qmlharness.h"
#include "recent/recentpage.h"
#include "scriptedinteraction.h"
#include "signedin.h"

#include <QAbstractItemModelTester>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTest>

#include <memory>

using testsupport::child;

// Runs every row against one server started in initTestCase; init empties the drive and clears
// faults and recorded requests, so each row sees only the files, requests and faults it sets up
// itself.
class TestRecent : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void loadsInServerOrder();
    void failedLoadThenRetry();
    void openPagesThroughWholeList_data();
    void openPagesThroughWholeList();
    void deleteFromMenuReloads();
    void viewStates_data();
    void viewStates();

private:
    // Counts only the GETs of the recent list recorded since init cleared them; rows take a count
    // before an action and compare after it.
    int recentCalls() const {
        return m_fixture.count("GET", QStringLiteral("/api/v1/files/recent"));
    }
    void failRecent();

    testsupport::SignedIn m_fixture;
    std::unique_ptr<testsupport::QmlHarness> m_qml;
    // Recreated in init for each row, so scripted answers and counted requests never carry over
    // from the row before.
    std::unique_ptr<ScriptedInteraction> m_ui;
};

void TestRecent::initTestCase() {
    QVERIFY(m_fixture.start());
    m_qml = std::make_unique<testsupport::QmlHarness>();
}

// Clearing faults drops one a row left unconsumed, such as a failure armed for a load that never
// ran.
void TestRecent::init() {
    QVERIFY(m_fixture.emptyDrive());
    m_fixture->clearFaults();
    m_fixture->clearRequests();
    m_ui = std::make_unique<ScriptedInteraction>();
}

void TestRecent::cleanupTestCase() {
    // The interaction and the QML engine go before the server is torn down.
    m_ui.reset();
    m_qml.reset();
    m_fixture.tearDown();
}

// Fails only the next recent request: the second load in failedLoadThenRetry gets through.
void TestRecent::failRecent() {
    m_fixture.failNext("GET", QStringLiteral("/api/v1/files/recent"));
}

void TestRecent::loadsInServerOrder() {
    m_fixture.write(QStringLiteral("/Docs/отчёт.txt"), "a");
    m_fixture.write(QStringLiteral("/фото.jpg"), "b");
    // The expected order is whatever the server returns to a plain client call; the page must keep
    // it, not sort it.
    const QList<Entry> expected = testsupport::run(m_fixture.client()->recent());
    QCOMPARE(expected.size(), 2);

    RecentPage page;
    // Checks the model's invariants on each change the load makes.
    QAbstractItemModelTester tester(page.items());
    testsupport::run(page.load());
    QCOMPARE(page.loadState()->status(), LoadState::Ready);
    QCOMPARE(m_fixture.requests("GET", QStringLiteral("/api/v1/files/recent"))
                 .first()
                 .queryValue(QStringLiteral("limit")),
             QStringLiteral("100"));
    RecentList *items = page.items();
    QCOMPARE(items->rowCount(), 2);
    for (int i = 0; i < 2; ++i) {
        const QModelIndex at = items->index(i);
        QCOMPARE(items->data(at, RecentList::PathRole).toString(), expected[i].path);
        // Subtitle is the short date, a middle dot, then the parent folder's name, or the root
        // title for a top-level file: "/Docs/отчёт.txt" gives "<date> · Docs" and "/фото.jpg"
        // gives "<date> · Мой диск".
        QCOMPARE(items->data(at, RecentList::SubtitleRole).toString(),
                 fmtShortDate(expected[i].mtime) + QStringLiteral(" · ") +
                     (expected[i].path.startsWith(QStringLiteral("/Docs/"))
                          ? QStringLiteral("Docs")
                          : QStringLiteral("Мой диск")));
    }
}

void TestRecent::failedLoadThenRetry() {
    RecentPage page;
    failRecent();
    testsupport::run(page.load());
    // The error text comes from the server's failure response.
    QCOMPARE(page.loadState()->status(), LoadState::Failed);
    QCOMPARE(page.loadState()->error(), QStringLiteral("Сбой на сервере"));
    testsupport::run(page.load());
    // The drive is still empty, so the retry that succeeds shows Empty rather than Ready.
    QCOMPARE(page.loadState()->status(), LoadState::Empty);

    // A failed reload keeps the shown list.
    m_fixture.write(QStringLiteral("/a.txt"), "a");
    testsupport::run(page.load());
    failRecent();
    testsupport::run(page.load());
    // The armed failure hit the second load, yet the status stays Ready and the one row shown
    // stays.
    QCOMPARE(page.loadState()->status(), LoadState::Ready);
    QCOMPARE(page.items()->rowCount(), 1);
}

void TestRecent::openPagesThroughWholeList_data() {
    QTest::addColumn<bool>("changed");
    QTest::newRow("nothing changed: no reload") << false;
    QTest::newRow("deleted in the viewer: reload") << true;
}

void TestRecent::openPagesThroughWholeList() {
    QFETCH(bool, changed);
    m_fixture.write(QStringLiteral("/a.jpg"), "a");
    m_fixture.write(QStringLiteral("/Фото/b.jpg"), "b");
    RecentPage page;
    testsupport::run(page.load());
    const int calls = recentCalls();
    // Scripts what the viewer reports on closing; only true should make the page reload the list.
    m_ui->answer(QStringLiteral("ViewerPageView"), changed);
    const int row = page.items()->rowOf(QStringLiteral("/Фото/b.jpg"));
    // Opening the second file must hand the viewer both entries, with initialIndex set to that
    // file's row, not to 0.
    testsupport::run(page.openTask(page.items()->records().at(row)));
    const auto *shown = m_ui->last(QStringLiteral("ViewerPageView"));
    QVERIFY(shown);
    QCOMPARE(shown->entryNames().size(), 2);
    QCOMPARE(shown->value(QStringLiteral("initialIndex")).toInt(), row);
    // With changed set, one reload follows: a count of 1 after the first load becomes 2.
    QCOMPARE(recentCalls(), calls + (changed ? 1 : 0));
}

// The entry menu acts as in a folder; a change reloads the list.
void TestRecent::deleteFromMenuReloads() {
    m_fixture.write(QStringLiteral("/Docs/a.txt"), "a");
    RecentPage page;
    testsupport::run(page.load());
    QVERIFY(!page.entryMenu(0).isEmpty());
    // Answers yes to the single confirmation the delete asks for.
    m_ui->confirmAnswers = {true};
    testsupport::run(page.runAct(page.items()->records().at(0), QStringLiteral("delete")));
    QCOMPARE(m_ui->count(QStringLiteral("confirm")), 1);
    // The only file is gone, so the reload after the delete leaves the page Empty.
    QCOMPARE(page.loadState()->status(), LoadState::Empty);
}

void TestRecent::viewStates_data() {
    QTest::addColumn<QString>("body");
    QTest::newRow("spinner") << "spinnerBody";
    QTest::newRow("error") << "errorBody";
    QTest::newRow("empty") << "emptyBody";
    QTest::newRow("list") << "recentList";
}

void TestRecent::viewStates() {
    QFETCH(QString, body);
    // Any warning during the row, QML warnings included, fails it.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    if (body == u"recentList") m_fixture.write(QStringLiteral("/a.mp4"), "a");
    devserver::Fault slow;
    slow.kind = devserver::Fault::Kind::StallHead;
    slow.method = "GET";
    slow.pathPrefix = QStringLiteral("/api/v1/files/recent");
    // Holding the response for a second keeps the page busy long enough for the spinner body to be
    // seen.
    slow.stallMs = 1000;
    if (body == u"spinnerBody") m_fixture->addFault(slow);
    if (body == u"errorBody") failRecent();

    QQuickWindow window;
    std::unique_ptr<QObject> view = m_qml->create(
        QStringLiteral("RecentPageView"),
        {{QStringLiteral("width"), 800.0}, {QStringLiteral("height"), 600.0}}, window, {800, 600});
    QVERIFY(view);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QQuickItem *loader = child(view.get(), "bodyLoader");
    QVERIFY(loader);
    // Waits until the loader has switched to the body this row expects.
    QTRY_COMPARE(loader->property("item").value<QQuickItem *>()->objectName(), body);
    // The stalled request must reach the server within this row: sent late, it would take
    // the next row's fault.
    if (body == u"spinnerBody") QTRY_COMPARE(recentCalls(), 1);
    if (body == u"errorBody") {
        // The retry loads again.
        const int calls = recentCalls();
        QQuickItem *retry = child(view.get(), "retryButton");
        QVERIFY(retry);
        // Invokes the button's clicked signal directly, not a mouse press.
        QVERIFY(QMetaObject::invokeMethod(retry, "clicked"));
        QTRY_COMPARE(recentCalls(), calls + 1);
        QTRY_COMPARE(loader->property("item").value<QQuickItem *>()->objectName(),
                     QStringLiteral("emptyBody"));
    }
    if (body == u"emptyBody")
        QCOMPARE(child(view.get(), "emptyState")->property("title").toString(),
                 QStringLiteral("Пока ничего нет"));
    if (body == u"recentList") {
        QQuickItem *list = child(view.get(), "recentList");
        QTRY_COMPARE(list->property("count").toInt(), 1);
        // Enter opens the current row; F5 reloads with the keyboard in the list.
        view->property("focusTarget").value<QQuickItem *>()->forceActiveFocus();
        QTest::keyClick(&window, Qt::Key_Return);
        QTRY_COMPARE(m_ui->count(QStringLiteral("ViewerPageView")), 1);
        QTest::keyClick(&window, Qt::Key_F5);
        // One request comes from the view's own load and one from F5.
        QTRY_COMPARE(recentCalls(), 2);
    }
}

QTEST_MAIN(TestRecent)
#include "test_recent.moc"
