// The folder picker against the in-process reference server: what it offers, how it walks,
// creates folders and fails, and its view.
#include "appsession.h"
#include "coro.h"
#include "entries/folderpickerpage.h"
#include "installedsession.h"
#include "messenger.h"
#include "models.h"
#include "navigator.h"
#include "qmlharness.h"
#include "quickinput.h"
#include "scriptedinteraction.h"
#include "signedin.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <vector>

namespace {

// Reads the name column of the page's folder model in row order, so one comparison checks both
// which folders are offered and how they are sorted.
QStringList names(FolderPickerPage &page) {
    return testsupport::column(page.folders(), PickerFolderList::NameRole);
}

using testsupport::child;
using testsupport::click;
using testsupport::press;

// Makes the reference server answer GET requests under the list endpoint with status 500 and a
// compact JSON body; the "error" text in that body is what the tests expect the picker's load
// state and error view to show.
devserver::Fault listFailure() {
    devserver::Fault fault;
    fault.kind = devserver::Fault::Kind::Status;
    fault.method = "GET";
    fault.pathPrefix = QStringLiteral("/api/v1/files/list");
    fault.status = 500;
    fault.body = QJsonDocument(QJsonObject{{QStringLiteral("error"), QStringLiteral("Сбой диска")},
                                           {QStringLiteral("code"), QStringLiteral("error")}})
                     .toJson(QJsonDocument::Compact);
    return fault;
}

} // namespace

// Qt Test runs initTestCase once, then init before each test slot, then cleanupTestCase at the
// end, so the signed-in fixture and the QML harness are shared by every test while the drive is
// rebuilt each time.
class TestPicker : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void listing_data();
    void listing();
    void newFolderEntersItAndUpLeadsBack();
    void failedMkdirShowsErrorAndStays();
    void listingFailureKeepsPathAndFolders();
    void resultsAfterDestructionChangeNothing();
    void withoutClientNothingHappens();
    void viewChoosesAndCancels();
    void viewWalksAndShowsFailure();

private:
    // Creates a FolderPickerPageView in the given window with the given properties. The view is
    // kept in m_views so it outlives the test slot that made it.
    QObject *createView(QQuickWindow &window, const QVariantMap &properties);

    // Signed-in session against the reference server; it gives access to the drive, faults and the
    // request log.
    testsupport::SignedIn m_fixture;
    std::unique_ptr<testsupport::QmlHarness> m_qml;
    // Owns every view made by createView until cleanupTestCase clears them.
    std::vector<std::unique_ptr<QObject>> m_views;
};

void TestPicker::initTestCase() {
    // A failed start fails initTestCase, and Qt Test then skips every test slot.
    QVERIFY(m_fixture.start());
    m_qml = std::make_unique<testsupport::QmlHarness>();
}

// Starts each test from the same drive, so a folder made by one test, such as "Отчёты 2024", never
// shows up in another test's listing.
void TestPicker::init() {
    // The drive: folders whose names differ in case and alphabet, one holding only files.
    QVERIFY(m_fixture.emptyDrive());
    // "Alpha/Inner" gives Alpha a subfolder, which the nested and walking tests use; every path is
    // given with a leading slash.
    for (const char *dir : {"Beta", "alpine", "Alpha/Inner", "bar", "ёлка", "Яблоко", "Files"})
        m_fixture.makeDir(u'/' + QString::fromUtf8(dir));
    // The root file and the two files under Files show that files never appear as folders: the
    // root offers seven folders and Files offers none.
    for (const char *file : {"notes.txt", "Files/a.txt", "Files/b.jpg"})
        m_fixture.write(u'/' + QString::fromUtf8(file));
    // Faults and the request log are cleared after the drive is built, so each test sees only its
    // own traffic.
    m_fixture->clearFaults();
    m_fixture->clearRequests();
}

// Teardown runs in reverse order of creation: first the views made through the harness, then the
// harness, then the server session.
void TestPicker::cleanupTestCase() {
    m_views.clear();
    m_qml.reset();
    m_fixture.tearDown();
}

// Each row gives a start folder, optional excluded paths, the expected folder names, the path
// line, and the title of the up row.
void TestPicker::listing_data() {
    QTest::addColumn<QString>("start");
    QTest::addColumn<QStringList>("excluded");
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QString>("pathLine");
    QTest::addColumn<QString>("upTitle"); // empty: no "Наверх"

    // Lower-cased names by character code: Latin before Cyrillic, "я" before "ё".
    QTest::newRow("root") << QStringLiteral("/") << QStringList()
                          << QStringList{"Alpha", "alpine", "bar", "Beta",
                                         "Files", "Яблоко", "ёлка"}
                          << QStringLiteral("Мой диск") << QString();
    // Exclusion needs an exact path match. "/Alpha" removes Alpha, while "/beta" (wrong case) and
    // "/bar/" (trailing slash) match nothing, so Beta and bar stay.
    QTest::newRow("excluded by exact path")
        << QStringLiteral("/") << QStringList{"/Alpha", "/beta", "/bar/"}
        << QStringList{"alpine", "bar", "Beta", "Files", "Яблоко", "ёлка"}
        << QStringLiteral("Мой диск") << QString();
    // A folder with only files lists nothing; its up row is titled with the root's display name,
    // "Мой диск".
    QTest::newRow("only files") << QStringLiteral("/Files") << QStringList() << QStringList()
                                << QStringLiteral("Мой диск/Files") << QStringLiteral("Мой диск");
    // The path line joins the root's display name with each path segment, and the up row names the
    // parent segment, "Alpha".
    QTest::newRow("nested") << QStringLiteral("/Alpha/Inner") << QStringList() << QStringList()
                            << QStringLiteral("Мой диск/Alpha/Inner") << QStringLiteral("Alpha");
}

void TestPicker::listing() {
    QFETCH(QString, start);
    QFETCH(QStringList, excluded);
    QFETCH(QStringList, folders);
    QFETCH(QString, pathLine);
    QFETCH(QString, upTitle);

    FolderPickerPage page;
    // The tester is attached before anything changes, so every model signal sent during the load
    // is checked for consistency.
    QAbstractItemModelTester tester(page.folders(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Setting the start path moves the page at once and leaves it Loading until load() is run.
    page.setStartPath(start);
    page.setExcluded(excluded);
    QCOMPARE(page.path(), start);
    QCOMPARE(page.loadState()->status(), LoadState::Loading);
    testsupport::run(page.load(start));

    QCOMPARE(names(page), folders);
    QVERIFY(!page.loadState()->busy());
    QVERIFY(!page.loadState()->hasError());
    // Any status at or after Empty counts as loaded, so the same check covers the rows that end
    // with folders and the rows that end with none.
    QCOMPARE(page.loadState()->status() >= LoadState::Empty, true);
    QCOMPARE(page.path(), start);
    QCOMPARE(page.pathLine(), pathLine);
    QCOMPARE(page.showUp(), !upTitle.isEmpty());
    if (page.showUp()) QCOMPARE(page.upTitle(), upTitle);
    QCOMPARE(page.foldersEmpty(), folders.isEmpty());
    // Row 0 is read only when folders are expected; in "/Files" and "/Alpha/Inner" the model has
    // no rows.
    const QModelIndex first = page.folders()->index(0);
    if (!folders.isEmpty()) {
        QCOMPARE(first.data(PickerFolderList::NameRole).toString(), folders.first());
        // The folder path joins the parent path and the name. At the root the parent is dropped,
        // so the result is "/Alpha" and not "//Alpha".
        QCOMPARE(first.data(PickerFolderList::PathRole).toString(),
                 (start == QLatin1String("/") ? QString() : start) + u'/' + folders.first());
    }
}

void TestPicker::newFolderEntersItAndUpLeadsBack() {
    // ScriptedInteraction answers prompts from promptAnswers and records each prompt it is shown.
    ScriptedInteraction ui;
    FolderPickerPage page;
    testsupport::run(page.load(QStringLiteral("/Alpha")));

    // Cancelling the prompt creates nothing.
    m_fixture->clearRequests();
    // promptAnswers is still empty here, so the prompt goes unanswered and the empty request log
    // shows that no mkdir was sent.
    testsupport::run(page.newFolder());
    QVERIFY(m_fixture->requests().isEmpty());

    // The answer has spaces at both ends. The mkdir body below shows they are trimmed while the
    // inner space is kept: "/Alpha/Отчёты 2024".
    ui.promptAnswers << QStringLiteral("  Отчёты 2024 ");
    testsupport::run(page.newFolder());
    const ScriptedInteraction::Request *asked = ui.last(QStringLiteral("prompt"));
    QVERIFY(asked);
    QCOMPARE(asked->text("title"), QStringLiteral("Новая папка"));
    QCOMPARE(asked->text("label"), QStringLiteral("Название"));
    QCOMPARE(asked->text("initial"), QStringLiteral("Новая папка"));
    QCOMPARE(asked->text("ok"), QStringLiteral("Создать"));

    const auto requests = m_fixture->requests();
    // The first request after the prompt is the mkdir, and its JSON "path" is the current folder
    // joined with the trimmed name.
    QCOMPARE(requests.first().path, QStringLiteral("/api/v1/files/mkdir"));
    QCOMPARE(QJsonDocument::fromJson(requests.first().body).object().value("path").toString(),
             QStringLiteral("/Alpha/Отчёты 2024"));
    // The picker stands in the new folder, which is empty, once its listing is in.
    QCOMPARE(page.path(), QStringLiteral("/Alpha/Отчёты 2024"));
    // newFolder has returned, but the listing of the new folder may still be running, so the test
    // polls until busy clears.
    QTRY_VERIFY(!page.loadState()->busy());
    QVERIFY(page.foldersEmpty());
    QVERIFY(page.showUp());
    QCOMPARE(page.upTitle(), QStringLiteral("Alpha"));

    // goUp returns nothing to await: the path changes at once, and the reload is waited for with
    // QTRY_VERIFY.
    page.goUp();
    QCOMPARE(page.path(), QStringLiteral("/Alpha"));
    QTRY_VERIFY(!page.loadState()->busy());
    // Back in Alpha, the new folder is listed after "Inner".
    QCOMPARE(names(page), (QStringList{"Inner", "Отчёты 2024"}));
}

void TestPicker::failedMkdirShowsErrorAndStays() {
    ScriptedInteraction ui;
    FolderPickerPage page;
    testsupport::run(page.load(QStringLiteral("/")));
    const QStringList before = names(page);
    m_fixture->clearRequests();
    QSignalSpy snacks(Messenger::instance(), &Messenger::snack);

    ui.promptAnswers << QStringLiteral("Beta"); // exists already
    testsupport::run(page.newFolder());

    // Exactly one snack is sent. Its first argument is a non-empty message, and true in the second
    // argument marks it as an error (the share tests show false for success).
    QCOMPARE(snacks.size(), 1);
    QVERIFY(!snacks.first().at(0).toString().isEmpty());
    QCOMPARE(snacks.first().at(1).toBool(), true);
    // After a failed mkdir the page stays where it was and keeps its rows. No listing request is
    // sent, and the failure shows only as a snack, not in the load state.
    QCOMPARE(page.path(), QStringLiteral("/"));
    QCOMPARE(names(page), before);
    QVERIFY(!page.loadState()->hasError());
    for (const auto &request : m_fixture->requests())
        QVERIFY(request.path != QLatin1String("/api/v1/files/list"));
}

void TestPicker::listingFailureKeepsPathAndFolders() {
    FolderPickerPage page;
    testsupport::run(page.load(QStringLiteral("/")));
    const QStringList rootFolders = names(page);

    m_fixture->addFault(listFailure());
    // The task is kept without running it, to check what changes at once: the path and the busy
    // state.
    auto task = page.load(QStringLiteral("/Alpha"));
    // The picker moves at once, before the answer.
    QCOMPARE(page.path(), QStringLiteral("/Alpha"));
    QVERIFY(page.loadState()->busy());
    QCOMPARE(page.loadState()->status(), LoadState::Loading);
    testsupport::run(std::move(task));

    QCOMPARE(page.path(), QStringLiteral("/Alpha"));
    QVERIFY(!page.loadState()->busy());
    QVERIFY(page.loadState()->hasError());
    QCOMPARE(page.loadState()->error(), QStringLiteral("Сбой диска"));
    QCOMPARE(page.loadState()->status(), LoadState::Failed);
    // After a failed listing the path already names /Alpha, but the rows are still the root's
    // folders, so the list and the path disagree until a retry succeeds.
    QCOMPARE(names(page), rootFolders);

    // Retrying lists the same folder and clears the error.
    page.retry();
    QVERIFY(!page.loadState()->hasError());
    QTRY_VERIFY(!page.loadState()->busy());
    QCOMPARE(page.path(), QStringLiteral("/Alpha"));
    QCOMPARE(names(page), QStringList{"Inner"});
}

void TestPicker::resultsAfterDestructionChangeNothing() {
    ScriptedInteraction ui;
    auto page = std::make_unique<FolderPickerPage>();
    // The listing is started and its page destroyed before the listing runs; finishing it
    // afterwards must touch nothing of the page.
    auto listing = page->load(QStringLiteral("/"));
    page.reset();
    testsupport::run(std::move(listing));

    // A folder created while the screen goes away still exists; nothing else happens.
    page = std::make_unique<FolderPickerPage>();
    ui.promptAnswers << QStringLiteral("Поздно");
    QSignalSpy snacks(Messenger::instance(), &Messenger::snack);
    m_fixture->clearRequests();
    // newFolder is started on a fresh page, which is destroyed before the mkdir completes.
    auto creating = page->newFolder();
    page.reset();
    testsupport::run(std::move(creating));
    // The folder exists on disk, the log holds only the mkdir request and no reload, and no snack
    // was sent.
    QVERIFY(QDir(m_fixture.driveRoot()).exists(QStringLiteral("Поздно")));
    QCOMPARE(m_fixture->requests().size(), 1);
    QCOMPARE(snacks.size(), 0);
}

void TestPicker::withoutClientNothingHappens() {
    ScriptedInteraction ui;
    // The signed-out session is installed before the page is created and restored before the
    // checks, so later tests are signed in again.
    testsupport::SignedOutSession signedOut;
    signedOut.install();
    FolderPickerPage page;
    page.setStartPath(QStringLiteral("/Alpha"));
    ui.promptAnswers << QStringLiteral("Новая");
    // Without a client, load leaves the path at the start path rather than "/Beta" and leaves the
    // status at Loading. newFolder sends nothing even though an answer is queued.
    testsupport::run(page.load(QStringLiteral("/Beta")));
    testsupport::run(page.newFolder());
    signedOut.restore();

    QCOMPARE(page.path(), QStringLiteral("/Alpha"));
    QCOMPARE(page.loadState()->status(), LoadState::Loading);
    QVERIFY(m_fixture->requests().isEmpty());
}

QObject *TestPicker::createView(QQuickWindow &window, const QVariantMap &properties) {
    m_views.push_back(
        m_qml->create(QStringLiteral("FolderPickerPageView"), properties, window, {600, 700}));
    return m_views.back().get();
}

void TestPicker::viewChoosesAndCancels() {
    // The pattern ".*" matches every message, so any warning, such as a QML binding error, fails
    // this test.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    QQuickWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Counts the navigator's pop requests; both choosing and cancelling are expected to pop the
    // view once.
    QSignalSpy pops(Navigator::instance(), &Navigator::popRequested);
    const QVariantMap properties{{"title", QStringLiteral("Переместить в…")},
                                 {"startPath", QStringLiteral("/Alpha")},
                                 {"excluded", QStringList{"/Alpha/Inner"}}};

    QObject *view = createView(window, properties);
    QVERIFY(view);
    auto *page = view->property("controller").value<FolderPickerPage *>();
    QVERIFY(page);
    // The view starts its own load, so the test polls until the status is at or after Empty.
    QTRY_COMPARE(page->loadState()->status() >= LoadState::Empty, true);
    QCOMPARE(child(view, "title")->property("text").toString(), QStringLiteral("Переместить в…"));
    QCOMPARE(child(view, "pathLine")->property("text").toString(),
             QStringLiteral("Мой диск/Alpha"));
    QVERIFY(!child(view, "spinner")->isVisible());
    QVERIFY(!child(view, "errorView")->isVisible());
    QVERIFY(child(view, "folderList")->isVisible());
    // The only subfolder is excluded.
    QTRY_VERIFY(child(view, "noFolders") && child(view, "noFolders")->isVisible());
    QCOMPARE(child(view, "upTitle")->property("text").toString(), QStringLiteral("Мой диск"));

    // Choosing without walking answers the start folder.
    QVERIFY(!view->property("answer").isValid());
    click(child(view, "chooseButton"));
    // Choosing pops once and sets "answer" to the current path. Before that, "answer" is an
    // invalid QVariant.
    QCOMPARE(pops.size(), 1);
    QCOMPARE(view->property("answer").toString(), QStringLiteral("/Alpha"));

    // "Отмена" leaves without an answer.
    QObject *cancelled = createView(window, properties);
    QVERIFY(cancelled);
    click(child(cancelled, "cancelButton"));
    QCOMPARE(pops.size(), 2);
    QVERIFY(!cancelled->property("answer").isValid());
}

void TestPicker::viewWalksAndShowsFailure() {
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    QQuickWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QObject *view = createView(window, {{"title", QStringLiteral("Копировать в…")},
                                        {"startPath", QStringLiteral("/")},
                                        {"excluded", QStringList{"/Beta"}}});
    QVERIFY(view);
    auto *page = view->property("controller").value<FolderPickerPage *>();
    QTRY_COMPARE(page->loadState()->status() >= LoadState::Empty, true);
    // At the root there is no up row. The list shows six rows: the seven root folders minus the
    // excluded "/Beta".
    QVERIFY(!child(view, "upRow")->isVisible());
    QVERIFY(!child(view, "noFolders")->isVisible());
    auto *list = child(view, "folderList");
    QTRY_COMPARE(list->property("count").toInt(), 6);

    // Tapping a folder row enters it; the first row is "Alpha".
    QQuickItem *alpha = nullptr;
    // Finds the delegate whose "path" property is "/Alpha" among the list's content children;
    // alpha stays null if no delegate matches.
    for (QQuickItem *row : list->property("contentItem").value<QQuickItem *>()->childItems())
        if (row->property("path").toString() == QLatin1String("/Alpha")) alpha = row;
    press(alpha);
    // Pressing a row changes the page path at once, before its listing arrives.
    QCOMPARE(page->path(), QStringLiteral("/Alpha"));
    QTRY_COMPARE(page->loadState()->status() >= LoadState::Empty, true);
    QCOMPARE(child(view, "pathLine")->property("text").toString(),
             QStringLiteral("Мой диск/Alpha"));

    // A failed listing shows the error with its retry; both buttons stay usable.
    m_fixture->addFault(listFailure());
    // With the list fault in place, going up moves the path to "/" even though that listing fails.
    press(child(view, "upRow"));
    QTRY_COMPARE(page->loadState()->status(), LoadState::Failed);
    QCOMPARE(page->path(), QStringLiteral("/"));
    QQuickItem *error = child(view, "errorView");
    QVERIFY(error->isVisible());
    QCOMPARE(error->property("message").toString(), QStringLiteral("Сбой диска"));
    QVERIFY(!list->isVisible());
    // During the error both Choose and New folder stay enabled, so the user can still answer the
    // current path or create a folder.
    QVERIFY(child(view, "chooseButton")->isEnabled());
    QVERIFY(child(view, "newFolderButton")->isEnabled());
    // Calls the error view's own retry method, as its button would, and then waits for the six
    // rows to come back.
    QMetaObject::invokeMethod(error, "retry");
    QTRY_COMPARE(page->loadState()->status() >= LoadState::Empty, true);
    QTRY_COMPARE(list->property("count").toInt(), 6);
}

QTEST_MAIN(TestPicker)
#include "test_picker.moc"
