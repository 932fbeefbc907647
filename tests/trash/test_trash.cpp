// The trash page against the in-process reference server: loading, selection, restore, purge
// and emptying with their questions and messages, and the view in every body state.
#include "apiclient.h"
#include "appsession.h"
#include "coro.h"
#include "formatting.h"
#include "messagebar.h"
#include "qmlharness.h"
#include "scriptedinteraction.h"
#include "signedin.h"
#include "trash/trashpage.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using testsupport::child;

// Runs each test against one signed-in fixture and one QML harness that last the whole case, while
// the scripted questions and the message bar are rebuilt in init so that every test starts with no
// answers queued and no messages shown.
class TestTrash : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void subtitle_data();
    void subtitle();
    void loadFailsThenRetries();
    void loadPrunesSelection();
    void purge_data();
    void purge();
    void purgeDeclinedOrFailed();
    void restore_data();
    void restore();
    void restoreFailureKeepsSelection();
    void emptyTrash();
    void viewStates_data();
    void viewStates();

private:
    // Files of these names deleted into the trash; the page loaded over them.
    std::unique_ptr<TrashPage> pageWith(const QStringList &names);
    // Counts the profile requests the fixture has recorded; tests take a baseline before acting
    // because pageWith clears the request log only once the page has loaded.
    int meCalls() const { return m_fixture.count("GET", QStringLiteral("/api/v1/me")); }

    // Started once in initTestCase and torn down last in cleanupTestCase, so the drive, the trash
    // and the faults must be reset before each test.
    testsupport::SignedIn m_fixture;
    // Created only after the server has started, and released before the fixture is torn down.
    std::unique_ptr<testsupport::QmlHarness> m_qml;
    // Its confirmAnswers are used up in order, one per question, and last and count read back what
    // was asked.
    std::unique_ptr<ScriptedInteraction> m_ui;
    // shown() lists the messages as (text, is error) pairs, in the order they appeared.
    std::unique_ptr<testsupport::MessageBar> m_snacks;
};

void TestTrash::initTestCase() {
    QVERIFY(m_fixture.start());
    m_qml = std::make_unique<testsupport::QmlHarness>();
}

// Clears the drive and then the trash so that no test sees another test's items, drops any
// failNext a test left unused so it cannot break this test's first request, and clears the request
// log so counts start at zero.
void TestTrash::init() {
    QVERIFY(m_fixture.emptyDrive());
    testsupport::run(m_fixture.client()->emptyTrash());
    m_fixture->clearFaults();
    m_fixture->clearRequests();
    m_ui = std::make_unique<ScriptedInteraction>();
    m_snacks = std::make_unique<testsupport::MessageBar>();
}

void TestTrash::cleanup() {
    m_ui.reset();
}

void TestTrash::cleanupTestCase() {
    m_qml.reset();
    m_fixture.tearDown();
}

// For example, {"a.txt", "b.txt"} writes /Docs/a.txt and /Docs/b.txt, removes both in one call and
// returns a loaded page with two rows; with no names the remove is skipped entirely.
std::unique_ptr<TrashPage> TestTrash::pageWith(const QStringList &names) {
    QStringList paths;
    for (const QString &name : names) {
        m_fixture.write(QStringLiteral("/Docs/") + name, "data");
        paths.append(QStringLiteral("/Docs/") + name);
    }
    if (!paths.isEmpty()) testsupport::run(m_fixture.client()->remove(paths));
    auto page = std::make_unique<TrashPage>();
    testsupport::run(page->load());
    // Clearing after the load leaves only the requests made by the test body in the counts it
    // checks.
    m_fixture->clearRequests();
    return page;
}

// The folder row keeps expiry on and size 1536 to show that a folder's subtitle drops the size
// even when one is set.
void TestTrash::subtitle_data() {
    QTest::addColumn<bool>("dir");
    QTest::addColumn<bool>("expires");
    QTest::addColumn<QString>("expected"); // %size stands for the formatted size
    QTest::newRow("file with expiry") << false << true << "из Docs · %size · исчезнет 05.03.2030";
    QTest::newRow("file without expiry") << false << false << "из Docs · %size";
    QTest::newRow("folder: no size") << true << true << "из Docs · исчезнет 05.03.2030";
}

void TestTrash::subtitle() {
    QFETCH(bool, dir);
    QFETCH(bool, expires);
    QFETCH(QString, expected);
    TrashItem item;
    item.name = QStringLiteral("x");
    item.path = QStringLiteral("/Docs/x");
    item.dir = dir;
    item.size = 1536;
    if (expires) item.expiresAt = QDateTime(QDate(2030, 3, 5), QTime(12, 0));
    // The placeholder is filled with fmtSize(1536), so the row strings do not depend on how sizes
    // are formatted.
    QCOMPARE(TrashList::subtitle(item), expected.replace(QStringLiteral("%size"), fmtSize(1536)));
}

void TestTrash::loadFailsThenRetries() {
    auto page = pageWith({});
    // An empty trash loads as Empty, and emptying is then not offered.
    QCOMPARE(page->loadState()->status(), LoadState::Empty);
    QVERIFY(!page->canEmpty());

    // A separate page is built so that its very first load is the failing one; the model tester
    // checks the model's rules across every reset that follows.
    auto fresh = std::make_unique<TrashPage>();
    QAbstractItemModelTester tester(fresh->items());
    m_fixture.failNext("GET", QStringLiteral("/api/v1/trash"));
    testsupport::run(fresh->load());
    QCOMPARE(fresh->loadState()->status(), LoadState::Failed);
    QCOMPARE(fresh->loadState()->error(), QStringLiteral("Сбой на сервере"));

    m_fixture.write(QStringLiteral("/a.txt"), "a");
    testsupport::run(m_fixture.client()->remove({QStringLiteral("/a.txt")}));
    testsupport::run(fresh->load());
    // After the failed load, a second load with one trashed item recovers to Ready with one row.
    QCOMPARE(fresh->loadState()->status(), LoadState::Ready);
    QCOMPARE(fresh->items()->rowCount(), 1);
    QVERIFY(fresh->canEmpty());

    // A failed reload keeps the list and shows nothing.
    m_fixture.failNext("GET", QStringLiteral("/api/v1/trash"));
    testsupport::run(fresh->load());
    QCOMPARE(fresh->loadState()->status(), LoadState::Ready);
    QCOMPARE(fresh->items()->rowCount(), 1);
    QVERIFY(m_snacks->isEmpty());
}

void TestTrash::loadPrunesSelection() {
    auto page = pageWith({QStringLiteral("a.txt"), QStringLiteral("b.txt")});
    // Expects three emissions: selectAll, the pruning reload and clearSelection.
    QSignalSpy selection(page.get(), &TrashPage::selectionChanged);
    page->selectAll();
    QCOMPARE(page->title(), QStringLiteral("Выбрано: 2"));
    const QString gone = page->items()->keyAt(0);
    testsupport::run(m_fixture.client()->purge({gone}));
    // The purge is made through the client behind the page's back, so only the reload can drop the
    // missing id from the selection.
    testsupport::run(page->load());
    QCOMPARE(page->selectedCount(), 1);
    QCOMPARE(page->title(), QStringLiteral("Выбрано: 1"));
    QVERIFY(!page->selectedIds().contains(gone));
    page->clearSelection();
    QVERIFY(!page->selectionMode());
    QCOMPARE(page->title(), QStringLiteral("Корзина"));
    QCOMPARE(selection.count(), 3);
}

// The single-item message has no count; the other two carry the count with the Russian plural form
// that matches it.
void TestTrash::purge_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("message");
    QTest::newRow("one") << 1 << "Восстановить будет невозможно.";
    QTest::newRow("three") << 3 << "3 объекта — восстановить будет невозможно.";
    QTest::newRow("five") << 5 << "5 объектов — восстановить будет невозможно.";
}

void TestTrash::purge() {
    QFETCH(int, count);
    QFETCH(QString, message);
    QStringList names;
    for (int i = 0; i < count; ++i)
        names.append(QStringLiteral("f%1.txt").arg(i));
    // The extra unselected file must survive, so exactly one row is left after the purge.
    auto page = pageWith(names + QStringList{QStringLiteral("keep.txt")});
    // Rows are matched by name rather than position, since the order the trash lists items in is
    // not fixed here.
    for (int i = 0; i < page->items()->rowCount(); ++i)
        if (page->items()->data(page->items()->index(i), TrashList::NameRole).toString() !=
            u"keep.txt")
            page->toggle(page->items()->keyAt(i));
    QCOMPARE(page->selectedCount(), count);
    const int me = meCalls();

    // One true answer accepts the single question.
    m_ui->confirmAnswers = {true};
    testsupport::run(page->purge(page->selectedIds()));
    const auto *asked = m_ui->last(QStringLiteral("confirm"));
    QVERIFY(asked);
    QCOMPARE(asked->text(QStringLiteral("title")), QStringLiteral("Удалить навсегда?"));
    QCOMPARE(asked->text(QStringLiteral("message")), message);
    QCOMPARE(asked->text(QStringLiteral("confirmLabel")), QStringLiteral("Удалить"));
    QVERIFY(asked->value(QStringLiteral("danger")).toBool());
    // Exactly one message, and it is not flagged as an error.
    QCOMPARE(m_snacks->shown(),
             (QList<QPair<QString, bool>>{{QStringLiteral("Удалено навсегда"), false}}));
    QVERIFY(!page->selectionMode());
    QCOMPARE(page->items()->rowCount(), 1);
    // The storage figures elsewhere follow.
    QTRY_COMPARE(meCalls(), me + 1);
}

void TestTrash::purgeDeclinedOrFailed() {
    auto page = pageWith({QStringLiteral("a.txt"), QStringLiteral("b.txt")});
    page->selectAll();
    m_ui->confirmAnswers = {false};
    testsupport::run(page->purge(page->selectedIds()));
    // A declined question sends no delete request.
    QCOMPARE(m_fixture.count("POST", QStringLiteral("/api/v1/trash/delete")), 0);

    // Once accepted, the forced server failure shows the server error and leaves both the
    // selection and the rows untouched.
    m_fixture.failNext("POST", QStringLiteral("/api/v1/trash/delete"));
    m_ui->confirmAnswers = {true};
    testsupport::run(page->purge(page->selectedIds()));
    QCOMPARE(m_snacks->shown(),
             (QList<QPair<QString, bool>>{{QStringLiteral("Сбой на сервере"), true}}));
    QCOMPARE(page->selectedCount(), 2);
    QCOMPARE(page->items()->rowCount(), 2);

    // Nothing to purge asks nothing.
    testsupport::run(page->purge({}));
    // The two questions counted are the declined one and the failed one; the empty call added
    // none.
    QCOMPARE(m_ui->count(QStringLiteral("confirm")), 2);
}

// valid is how many real items are trashed; withMissing adds an id the server cannot find, so the
// restore reports a failure for that one id.
void TestTrash::restore_data() {
    QTest::addColumn<int>("valid");
    QTest::addColumn<bool>("withMissing");
    QTest::addColumn<QString>("snack");
    QTest::addColumn<bool>("error");
    QTest::newRow("one") << 1 << false << "Восстановлено" << false;
    QTest::newRow("two") << 2 << false << "Восстановлено: 2" << false;
    // The failure is not covered by a success message that replaces it.
    QTest::newRow("one of two fails")
        << 1 << true << "Восстановлено. Не удалось: 1 — Объект не найден в корзине" << true;
    // With valid 0 the page is empty, and the only id sent is the missing one.
    QTest::newRow("only a failure") << 0 << true << "Объект не найден в корзине" << true;
}

void TestTrash::restore() {
    QFETCH(int, valid);
    QFETCH(bool, withMissing);
    QFETCH(QString, snack);
    QFETCH(bool, error);
    QStringList names;
    for (int i = 0; i < valid; ++i)
        names.append(QStringLiteral("r%1.txt").arg(i));
    auto page = pageWith(names);
    page->selectAll();
    QStringList ids = page->selectedIds();
    if (withMissing) ids.append(QStringLiteral("no-such-id"));
    testsupport::run(page->restore(ids));
    // Partial success and failure are merged into a single error message rather than shown as two.
    QCOMPARE(m_snacks->shown(), (QList<QPair<QString, bool>>{{snack, error}}));
    // Each restored file is back at its path under /Docs.
    for (const QString &name : std::as_const(names))
        QVERIFY(QFile::exists(m_fixture.driveRoot() + QStringLiteral("/Docs/") + name));
    QVERIFY(!page->selectionMode());
    // The reload after the restore finds the trash Empty even when one id failed.
    QCOMPARE(page->loadState()->status(), LoadState::Empty);
}

void TestTrash::restoreFailureKeepsSelection() {
    auto page = pageWith({QStringLiteral("a.txt")});
    page->selectAll();
    m_fixture.failNext("POST", QStringLiteral("/api/v1/trash/restore"));
    testsupport::run(page->restore(page->selectedIds()));
    QCOMPARE(m_snacks->shown(),
             (QList<QPair<QString, bool>>{{QStringLiteral("Сбой на сервере"), true}}));
    QCOMPARE(page->selectedCount(), 1);
    // A failed restore does not reload the list.
    QCOMPARE(m_fixture.count("GET", QStringLiteral("/api/v1/trash")), 0);
}

void TestTrash::emptyTrash() {
    auto page = pageWith({QStringLiteral("a.txt"), QStringLiteral("b.txt")});
    const int me = meCalls();
    // Answers are used in order: the first call is declined, and the second is accepted.
    m_ui->confirmAnswers = {false, true};
    testsupport::run(page->empty());
    // The declined question sent no empty request.
    QCOMPARE(m_fixture.count("POST", QStringLiteral("/api/v1/trash/empty")), 0);

    testsupport::run(page->empty());
    const auto *asked = m_ui->last(QStringLiteral("confirm"));
    QCOMPARE(asked->text(QStringLiteral("title")), QStringLiteral("Очистить корзину?"));
    QCOMPARE(asked->text(QStringLiteral("message")),
             QStringLiteral("Все объекты будут удалены без возможности восстановления."));
    QCOMPARE(asked->text(QStringLiteral("confirmLabel")), QStringLiteral("Очистить"));
    QVERIFY(asked->value(QStringLiteral("danger")).toBool());
    QCOMPARE(m_snacks->shown(),
             (QList<QPair<QString, bool>>{{QStringLiteral("Корзина очищена"), false}}));
    QCOMPARE(page->loadState()->status(), LoadState::Empty);
    QVERIFY(!page->canEmpty());
    // Waits because the profile request may finish after empty() returns.
    QTRY_COMPARE(meCalls(), me + 1);
}

// Each row names the objectName expected on the item the body loader shows.
void TestTrash::viewStates_data() {
    QTest::addColumn<QString>("body");
    QTest::newRow("spinner") << "spinnerBody";
    QTest::newRow("error") << "errorBody";
    QTest::newRow("empty") << "emptyBody";
    QTest::newRow("list") << "trashList";
}

void TestTrash::viewStates() {
    QFETCH(QString, body);
    // Any warning during the view test fails it.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    // A folder and a file are trashed, so the list shows two rows of different kinds.
    if (body == u"trashList") {
        m_fixture.makeDir(QStringLiteral("/Архив"));
        m_fixture.write(QStringLiteral("/a.txt"), "a");
        testsupport::run(
            m_fixture.client()->remove({QStringLiteral("/Архив"), QStringLiteral("/a.txt")}));
    }
    // The fault is added only for the spinner row, to keep the trash load from finishing while the
    // loader is checked.
    devserver::Fault slow;
    slow.kind = devserver::Fault::Kind::StallHead;
    slow.method = "GET";
    slow.pathPrefix = QStringLiteral("/api/v1/trash");
    slow.stallMs = 1000;
    if (body == u"spinnerBody") m_fixture->addFault(slow);
    if (body == u"errorBody") m_fixture.failNext("GET", QStringLiteral("/api/v1/trash"));

    QQuickWindow window;
    // The view is created at 800×600 inside the window, and its controller property exposes the
    // TrashPage it drives.
    std::unique_ptr<QObject> view = m_qml->create(
        QStringLiteral("TrashPageView"),
        {{QStringLiteral("width"), 800.0}, {QStringLiteral("height"), 600.0}}, window, {800, 600});
    QVERIFY(view);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *page = view->property("controller").value<TrashPage *>();
    QVERIFY(page);
    QQuickItem *loader = child(view.get(), "bodyLoader");
    QVERIFY(loader);
    // Retried because the page loads asynchronously after the view appears.
    QTRY_COMPARE(loader->property("item").value<QQuickItem *>()->objectName(), body);
    QQuickItem *emptyButton = child(view.get(), "emptyButton");
    QVERIFY(emptyButton);
    if (body == u"errorBody")
        QCOMPARE(child(view.get(), "errorView")->property("message").toString(),
                 QStringLiteral("Сбой на сервере"));
    if (body == u"emptyBody") {
        QCOMPARE(child(view.get(), "emptyState")->property("title").toString(),
                 QStringLiteral("Корзина пуста"));
        // With nothing to empty, the empty button is hidden.
        QVERIFY(!emptyButton->isVisible());
    }
    if (body == u"trashList") {
        QVERIFY(emptyButton->isVisible());
        auto *list = child(view.get(), "trashList");
        QTRY_COMPARE(list->property("count").toInt(), 2);
        // Selection mode: the selection bar replaces the title and "Очистить".
        page->toggle(page->items()->keyAt(0));
        QTRY_VERIFY(child(view.get(), "purgeSelectedButton")->isVisible());
        QVERIFY(!emptyButton->isVisible());
        QCOMPARE(child(view.get(), "title")->property("text").toString(),
                 QStringLiteral("Выбрано: 1"));
        // Escape leaves it; the list holds the keyboard.
        QQuickItem *focusTarget = view->property("focusTarget").value<QQuickItem *>();
        // Focus is forced so that the key clicks below reach the view's keyboard handling.
        focusTarget->forceActiveFocus();
        QTest::keyClick(&window, Qt::Key_Escape);
        QTRY_VERIFY(!page->selectionMode());
        // Space selects the current item; Delete then purges it after the question.
        QTest::keyClick(&window, Qt::Key_Space);
        QTRY_COMPARE(page->selectedCount(), 1);
        m_ui->confirmAnswers = {true};
        QTest::keyClick(&window, Qt::Key_Delete);
        // m_ui was created fresh for this row, so this is the first question asked.
        QTRY_COMPARE(m_ui->count(QStringLiteral("confirm")), 1);
        QTRY_COMPARE(list->property("count").toInt(), 1);
        // F5 reloads, beside the keys of the screen's own.
        const int loads = m_fixture.count("GET", QStringLiteral("/api/v1/trash"));
        QTest::keyClick(&window, Qt::Key_F5);
        QTRY_COMPARE(m_fixture.count("GET", QStringLiteral("/api/v1/trash")), loads + 1);
    }
}

// Creates the application and runs every private slot; the moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestTrash)
#include "test_trash.moc"
