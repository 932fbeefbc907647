// The photo timeline against the in-process reference server: paging as the user scrolls,
// month headings in local time, dropped requests while one runs, a failed later page, the
// reload after image and video uploads and after the viewer deleted something; the row model
// and its keyboard moves; the view in every body state.
#include "apiclient.h"
#include "common/thumbimage.h"
#include "coro.h"
#include "fakewaits.h"
#include "offthread.h"
#include "photos/photorowlist.h"
#include "photos/photospage.h"
#include "qmlharness.h"
#include "scriptedinteraction.h"
#include "signedin.h"
#include "uploadmanager.h"

#include <QAbstractItemModelTester>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <ctime>
#include <memory>

using testsupport::child;

namespace {

// Spins the event loop a fixed twenty times so queued signals and posted work run without waiting
// on real time. Tests use it to show that nothing more happened.
void settle() {
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
}

// A photo entry as the server writes it; an empty time leaves mtime out.
QJsonObject photoJson(const QString &name, const QString &mtime) {
    // Builds the server's entry form with a fixed size of 10, a JPEG mime and no thumbnail. The
    // path is the name under the root.
    QJsonObject entry{{QStringLiteral("name"), name},
                      {QStringLiteral("path"), QStringLiteral("/") + name},
                      {QStringLiteral("dir"), false},
                      {QStringLiteral("size"), 10},
                      {QStringLiteral("mime"), QStringLiteral("image/jpeg")},
                      {QStringLiteral("thumb"), false}};
    if (!mtime.isEmpty()) entry.insert(QStringLiteral("mtime"), mtime);
    return entry;
}

// Goes through Entry::fromJson, so the row-model tests see entries exactly as a page would parse
// them.
Entry photo(const QString &name, const QString &mtime) {
    return Entry::fromJson(photoJson(name, mtime));
}

// Renders each group as "label:start:count", the form the monthGroups rows list. Two photos from
// index 0 under one heading give "label:0:2".
QStringList describe(const QList<MonthGroup> &groups) {
    QStringList out;
    for (const MonthGroup &g : groups)
        out << QStringLiteral("%1:%2:%3").arg(g.label).arg(g.start).arg(g.count);
    return out;
}

// "H" for a heading, else the row's items as "first+count".
QStringList describe(const PhotoRowList &timeline) {
    // A negative count marks a heading row. With three columns, two April photos then two March
    // ones give H, 0+2, H, 2+2.
    QStringList out;
    for (const PhotoRowList::Row &row : timeline.rows())
        out << (row.count < 0 ? QStringLiteral("H")
                              : QStringLiteral("%1+%2").arg(row.first).arg(row.count));
    return out;
}

} // namespace

class TestPhotos : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void pagesAsTheUserScrolls();
    void monthGroups_data();
    void monthGroups();
    void pullWhileLoadingIsDropped();
    void emptyPageEndsPaging();
    void failedLaterPageThenRetry();
    void failedFirstPageShowsError();
    void uploadsReloadOnceAfterTheLast();
    void viewerClosing_data();
    void viewerClosing();
    void rowsGrowWithPages();
    void keyMoves_data();
    void keyMoves();
    void columnsForWidth_data();
    void columnsForWidth();
    void viewStates_data();
    void viewStates();
    void reusedRowShowsOnlyItsOwnPhotos();

private:
    // Counts GET requests to the photos path in the fixture's log, which init clears before each
    // test.
    int photoCalls() const {
        return m_fixture.count("GET", QStringLiteral("/api/v1/files/photos"));
    }
    QStringList offsets() const;
    void writePhotos(int count);
    void fail(int status = 500);
    // The next page answered with these entries and this total (-1: their count), for the
    // next `times` requests (-1: every one).
    void answerWith(const QJsonArray &entries, qint64 total = -1, int times = 1);
    // Runs the page's load to its end.
    void waitIdle(PhotosPage &page) { QTRY_VERIFY(!page.loading()); }
    // The photos page shown in window at 800 × 600; null when it could not be made or shown.
    std::unique_ptr<QObject> showPage(QQuickWindow &window) {
        // Sizes the view through its width and height properties and the window through the last
        // argument, both at 800 × 600.
        std::unique_ptr<QObject> view =
            m_qml->create(QStringLiteral("PhotosPageView"),
                          {{QStringLiteral("width"), 800.0}, {QStringLiteral("height"), 600.0}},
                          window, {800, 600});
        if (!view) return nullptr;
        window.show();
        // A window that never gets exposed yields null, so callers fail on QVERIFY(view).
        if (!QTest::qWaitForWindowExposed(&window)) return nullptr;
        return view;
    }

    // Fake timed waits. initTestCase chooses which durations are held and cleanup releases them.
    testsupport::FakeWaits m_waits;
    // The signed-in fixture. Its operator-> reaches the server's faults and request log.
    testsupport::SignedIn m_fixture;
    // Created after the server starts and reset before the server is torn down.
    std::unique_ptr<testsupport::QmlHarness> m_qml;
    // Remade in each init, so scripted answers and recorded screens from one test never reach the
    // next.
    std::unique_ptr<ScriptedInteraction> m_ui;
};

// TZ is set before tzset so the C library's local time follows it for the whole run.
void TestPhotos::initTestCase() {
    // Headings follow local time: a zone away from UTC shows it.
    qputenv("TZ", "Europe/Moscow");
    ::tzset();
    QVERIFY(m_fixture.start());
    m_qml = std::make_unique<testsupport::QmlHarness>();
    // The reload after uploads is held until released; the queue's own waits pass.
    m_waits.holds = [](int ms) { return ms == PhotosPage::kUploadReloadMs; };
    m_waits.hold();
    m_waits.install();
}

void TestPhotos::init() {
    // Each test starts with an empty drive, no faults, an empty request log and no remembered
    // waits, so photoCalls and offsets start from zero.
    QVERIFY(m_fixture.emptyDrive());
    m_fixture->clearFaults();
    m_fixture->clearRequests();
    m_waits.forget();
    m_ui = std::make_unique<ScriptedInteraction>();
}

void TestPhotos::cleanup() {
    // Releases any held reload and waits for it, and for every upload, to finish before finished
    // uploads are cleared. This keeps one test's late reload or upload out of the next.
    m_waits.release();
    QTRY_COMPARE(m_waits.held(), 0);
    QTRY_COMPARE(UploadManager::instance()->runningCount(), 0);
    UploadManager::instance()->clearFinished();
    m_ui.reset();
}

void TestPhotos::cleanupTestCase() {
    // Teardown runs in reverse of setup: waits, then the QML harness, then the server.
    m_waits.uninstall();
    m_qml.reset();
    m_fixture.tearDown();
}

QStringList TestPhotos::offsets() const {
    QStringList out;
    for (const auto &r : m_fixture.requests("GET", QStringLiteral("/api/v1/files/photos"))) {
        // Any request with a limit other than 200 turns the whole result into the single marker
        // "bad limit", so the caller's comparison fails.
        if (r.queryValue(QStringLiteral("limit")) != u"200") return {QStringLiteral("bad limit")};
        out << r.queryValue(QStringLiteral("offset"));
    }
    return out;
}

void TestPhotos::writePhotos(int count) {
    // Pads to four digits: i = 7 gives p0007.jpg.
    for (int i = 0; i < count; ++i)
        m_fixture.write(QStringLiteral("/Камера/p%1.jpg").arg(i, 4, 10, QLatin1Char('0')));
}

void TestPhotos::fail(int status) {
    // Only the next photos GET fails, with status 500 unless one is given.
    m_fixture.failNext("GET", QStringLiteral("/api/v1/files/photos"), status);
}

// The next page answered with these entries: the server decides the order and the times.
void TestPhotos::answerWith(const QJsonArray &entries, qint64 total, int times) {
    // A 200 fault with a fixed body replaces the server's own answer. With five entries and total
    // 1000, the page claims far more than it delivers.
    devserver::Fault fault;
    fault.method = "GET";
    fault.pathPrefix = QStringLiteral("/api/v1/files/photos");
    fault.status = 200;
    fault.times = times;
    fault.body =
        QJsonDocument(QJsonObject{{QStringLiteral("entries"), entries},
                                  {QStringLiteral("total"), total < 0 ? entries.size() : total}})
            .toJson(QJsonDocument::Compact);
    m_fixture->addFault(fault);
}

// 450 photos paged 200 at a time: the first load gives 200, and two scrolls near the end bring 400
// and then 450.
void TestPhotos::pagesAsTheUserScrolls() {
    writePhotos(450);
    PhotosPage page;
    testsupport::run(page.load(true));
    QCOMPARE(page.timeline()->itemCount(), 200);
    QCOMPARE(page.total(), 450);

    // Far from the end: nothing.
    page.scrolled(0, 5000);
    settle();
    // Only the first load's request: a scroll at 0 of 5000 is not near the end.
    QCOMPARE(photoCalls(), 1);

    // Each near-end scroll loads one page. Offset 200 brings the count to 400, and offset 400 adds
    // the last 50 for 450.
    for (int expected : {400, 450}) {
        page.scrolled(4300, 5000);
        QVERIFY(page.loading());
        waitIdle(page);
        QCOMPARE(page.timeline()->itemCount(), expected);
    }
    // Everything is loaded: the end asks for nothing more.
    page.scrolled(5000, 5000);
    settle();
    // Still three requests: with all 450 loaded, the last scroll to the very end asks for nothing.
    QCOMPARE(offsets(), (QStringList{"0", "200", "400"}));
    QVERIFY(!page.showRetry());
}

// Each row lists photo times in the server's order, an empty one meaning no date, and the expected
// groups as label:start:count.
void TestPhotos::monthGroups_data() {
    QTest::addColumn<QStringList>("times");
    QTest::addColumn<QStringList>("groups");
    // Moscow is UTC+3: late on the last day of February in UTC is March there.
    QTest::newRow("no date") << QStringList{"", ""} << QStringList{"Без даты:0:2"};
    // Times near a month's end in UTC fall into the next month in local time, so the first two
    // share one heading and the third starts another.
    QTest::newRow("March in local time")
        << QStringList{"2024-02-29T22:30:00Z", "2024-03-31T20:59:00Z", "2024-03-31T21:00:00Z"}
        << QStringList{"Март 2024:0:2", "Апрель 2024:2:1"};
    // Groups follow list order: a month coming back after another month gets a second heading
    // instead of merging with the first.
    QTest::newRow("a month coming back has two headings")
        << QStringList{"2024-03-10T10:00:00Z", "2024-02-10T10:00:00Z", "2024-03-09T10:00:00Z"}
        << QStringList{"Март 2024:0:1", "Февраль 2024:1:1", "Март 2024:2:1"};
    // An undated photo between photos of one month splits that month into two groups around a
    // no-date group.
    QTest::newRow("no date between the same month")
        << QStringList{"2023-12-01T10:00:00Z", "", "2023-12-02T10:00:00Z", "2023-12-03T10:00:00Z"}
        << QStringList{"Декабрь 2023:0:1", "Без даты:1:1", "Декабрь 2023:2:2"};
    QTest::newRow("every month name")
        << QStringList{"2025-01-15T10:00:00Z", "2025-02-15T10:00:00Z", "2025-03-15T10:00:00Z",
                       "2025-04-15T10:00:00Z", "2025-05-15T10:00:00Z", "2025-06-15T10:00:00Z",
                       "2025-07-15T10:00:00Z", "2025-08-15T10:00:00Z", "2025-09-15T10:00:00Z",
                       "2025-10-15T10:00:00Z", "2025-11-15T10:00:00Z", "2025-12-15T10:00:00Z"}
        << QStringList{"Январь 2025:0:1",  "Февраль 2025:1:1", "Март 2025:2:1",
                       "Апрель 2025:3:1",  "Май 2025:4:1",     "Июнь 2025:5:1",
                       "Июль 2025:6:1",    "Август 2025:7:1",  "Сентябрь 2025:8:1",
                       "Октябрь 2025:9:1", "Ноябрь 2025:10:1", "Декабрь 2025:11:1"};
}

void TestPhotos::monthGroups() {
    QFETCH(QStringList, times);
    QFETCH(QStringList, groups);
    QJsonArray entries;
    for (int i = 0; i < times.size(); ++i)
        entries.append(photoJson(QStringLiteral("p%1.jpg").arg(i), times.at(i)));
    // The answer replaces the server's own, so order and times are exactly as listed.
    answerWith(entries);
    PhotosPage page;
    testsupport::run(page.load(true));
    QCOMPARE(describe(page.timeline()->groups()), groups);
    // The same groups when the photos arrive one page at a time.
    PhotoRowList stepwise;
    for (const QJsonValue &e : std::as_const(entries))
        stepwise.append({Entry::fromJson(e.toObject())});
    QCOMPARE(describe(stepwise.groups()), groups);
}

void TestPhotos::pullWhileLoadingIsDropped() {
    writePhotos(3);
    // Stalls the head of the photos answer for 800 ms, so the first load is still running when the
    // next calls come.
    devserver::Fault slow;
    slow.kind = devserver::Fault::Kind::StallHead;
    slow.method = "GET";
    slow.pathPrefix = QStringLiteral("/api/v1/files/photos");
    slow.stallMs = 800;
    m_fixture->addFault(slow);
    PhotosPage page;
    page.reload();
    QVERIFY(page.loading());
    // Waits until the request has reached the server, so the drop is tested against a running
    // request.
    QTRY_COMPARE(photoCalls(), 1);
    page.reload();   // the pull
    page.loadMore(); // and the bottom of the list
    waitIdle(page);
    settle();
    // Both the pull and loadMore were dropped while the load ran: one request, and all three
    // photos loaded.
    QCOMPARE(photoCalls(), 1);
    QCOMPARE(page.timeline()->itemCount(), 3);
}

// A server whose total counts more than it pages: the empty page ends paging, however often
// the end comes into sight again (the footer's spinner changes the list's height with every
// load), until a pull starts over.
void TestPhotos::emptyPageEndsPaging() {
    QJsonArray five;
    for (int i = 0; i < 5; ++i)
        five.append(photoJson(QStringLiteral("p%1.jpg").arg(i), "2024-03-02T10:00:00Z"));
    // The first request gets five entries claiming a total of 1000. Every later one gets no
    // entries with the same total.
    answerWith(five, 1000);
    answerWith({}, 1000, -1);
    QQuickWindow window;
    std::unique_ptr<QObject> view = showPage(window);
    QVERIFY(view);
    auto *page = view->property("controller").value<PhotosPage *>();
    QVERIFY(page);
    // Two requests: the first page, then the grid, with the end in sight, asks at offset 5 and
    // gets the empty page.
    QTRY_COMPARE(photoCalls(), 2);
    waitIdle(*page);
    QCOMPARE(page->timeline()->itemCount(), 5);
    QCOMPARE(page->total(), 1000);
    QQuickItem *grid =
        testsupport::findItem(qobject_cast<QQuickItem *>(view.get()), QStringLiteral("photoGrid"));
    QVERIFY(grid);
    // The end is in sight: every height change and scroll there asks for nothing.
    for (int i = 0; i < 3; ++i) {
        grid->setProperty("contentY", 0.0);
        QVERIFY(QMetaObject::invokeMethod(grid, "checkEnd"));
        page->scrolled(1000, 1000);
        QVERIFY(!page->loading());
        settle();
    }
    QCOMPARE(photoCalls(), 2);
    QVERIFY(!page->showRetry());

    // A pull starts over: paging goes on from its first page (here to the server's own
    // answer, which has nothing more).
    m_fixture->clearFaults();
    answerWith(five, 1000);
    page->reload();
    // 0 and 5 twice: the reload starts again at 0 and paging resumes at 5, so the pull clears the
    // stop.
    QTRY_COMPARE(offsets(), (QStringList{"0", "5", "0", "5"}));
    waitIdle(*page);
    settle();
    QCOMPARE(photoCalls(), 4);
}

void TestPhotos::failedLaterPageThenRetry() {
    writePhotos(450);
    PhotosPage page;
    testsupport::run(page.load(true));
    // Only the second page fails. The first page already loaded without a fault.
    fail();
    page.scrolled(4900, 5000);
    waitIdle(page);
    // The first 200 stay shown. The status stays Ready with the error kept beside it, and the
    // bottom retry appears.
    QCOMPARE(page.timeline()->itemCount(), 200);
    QCOMPARE(page.loadState()->error(), QStringLiteral("Сбой на сервере"));
    QCOMPARE(page.status(), LoadState::Ready);
    QVERIFY(page.showRetry());

    // Scrolling no longer pages while the error stands.
    page.scrolled(5000, 5000);
    settle();
    QCOMPARE(photoCalls(), 2);

    // The bottom retry continues where it stopped.
    page.loadMore();
    QVERIFY(!page.showRetry());
    waitIdle(page);
    QCOMPARE(page.timeline()->itemCount(), 400);
    QVERIFY(page.loadState()->error().isEmpty());
    QCOMPARE(offsets(), (QStringList{"0", "200", "200"}));
}

void TestPhotos::failedFirstPageShowsError() {
    writePhotos(2);
    PhotosPage page;
    // The very first page fails, so the status is Failed. loaded() still turns true, while
    // showRetry stays false: the bottom retry follows a failed later page, not the first.
    fail();
    testsupport::run(page.load(true));
    QCOMPARE(page.status(), LoadState::Failed);
    QVERIFY(page.loaded());
    QVERIFY(!page.showRetry());
    // A second load with no fault recovers to Ready.
    testsupport::run(page.load(true));
    QCOMPARE(page.status(), LoadState::Ready);

    // A drive emptied elsewhere, then a failed reload: the error, not the empty state.
    QVERIFY(m_fixture.emptyDrive());
    testsupport::run(page.load(true));
    QCOMPARE(page.status(), LoadState::Empty);
    fail();
    testsupport::run(page.load(true));
    // After an Empty result, a failed reload reports Failed rather than staying Empty.
    QCOMPARE(page.status(), LoadState::Failed);
}

void TestPhotos::uploadsReloadOnceAfterTheLast() {
    writePhotos(1);
    PhotosPage page;
    testsupport::run(page.load(true));
    QTemporaryDir local;
    // Writes four bytes to a temporary file and enqueues it for the root folder, with size 4 and
    // the file's own modification time.
    auto enqueue = [&local](const QString &name) {
        const QString file = local.filePath(name);
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly) || f.write("data") != 4) qFatal("cannot write");
        f.close();
        UploadManager::instance()->enqueue(file, name, QStringLiteral("/"), 4,
                                           QFileInfo(file).lastModified());
    };
    QSignalSpy done(UploadManager::instance(), &UploadManager::completed);

    // A PDF is not a photo: it starts no wait and no reload, so heldDurations stays empty and the
    // request count stays at 1.
    enqueue(QStringLiteral("отчёт.pdf"));
    QTRY_COMPARE(done.size(), 1);
    settle();
    QVERIFY(m_waits.heldDurations().isEmpty());
    QCOMPARE(photoCalls(), 1);

    enqueue(QStringLiteral("a.jpg"));
    enqueue(QStringLiteral("b.png"));
    enqueue(QStringLiteral("c.mp4"));
    QTRY_COMPARE(done.size(), 4);
    settle();
    // Each finished photo restarts the same 2 s wait; nothing loads while it runs.
    QCOMPARE(m_waits.heldDurations(), QList<int>(3, PhotosPage::kUploadReloadMs));
    QCOMPARE(photoCalls(), 1);
    // Releasing the held waits lets one reload run. The timeline goes from 1 to 4 (the first photo
    // plus jpg, png and mp4), and the PDF is not among them.
    m_waits.release();
    QTRY_COMPARE(m_waits.held(), 0);
    QTRY_COMPARE(page.timeline()->itemCount(), 4);
    waitIdle(page);
    settle();
    // Exactly one request for the three uploads, not one each.
    QCOMPARE(photoCalls(), 2);
}

void TestPhotos::viewerClosing_data() {
    QTest::addColumn<bool>("deleted");
    QTest::newRow("nothing deleted: no reload") << false;
    QTest::newRow("deleted in the viewer: reload from the start") << true;
}

void TestPhotos::viewerClosing() {
    QFETCH(bool, deleted);
    // 250 photos, so the viewer opens on the second page.
    writePhotos(250);
    PhotosPage page;
    testsupport::run(page.load(true));
    page.loadMore();
    waitIdle(page);
    QCOMPARE(page.timeline()->itemCount(), 250);
    const QString name = page.timeline()->items().at(230).name;
    // Clears the log so offsets shows only requests caused by opening and closing the viewer.
    m_fixture->clearRequests();
    // Scripts the viewer's answer: true means something was deleted there.
    m_ui->answer(QStringLiteral("ViewerPageView"), deleted);
    testsupport::run(page.openTask(230));
    const auto *shown = m_ui->last(QStringLiteral("ViewerPageView"));
    QVERIFY(shown);
    // The viewer gets all 250 loaded entries and starts at index 230, on the same photo.
    QCOMPARE(shown->entryNames().size(), 250);
    QCOMPARE(shown->value(QStringLiteral("initialIndex")).toInt(), 230);
    QCOMPARE(shown->entryNames().at(230), name);
    // After a deletion, one reload from offset 0 brings back only the first page, 200 items.
    // Without one there is no request and all 250 stay.
    QCOMPARE(offsets(), deleted ? QStringList{"0"} : QStringList{});
    QCOMPARE(page.timeline()->itemCount(), deleted ? 200 : 250);
}

void TestPhotos::rowsGrowWithPages() {
    PhotoRowList timeline;
    // The tester checks the model's signals and consistency on every change below.
    QAbstractItemModelTester tester(&timeline);
    timeline.setColumns(3);
    QSignalSpy resets(&timeline, &QAbstractItemModel::modelReset);
    QSignalSpy changed(&timeline, &QAbstractItemModel::dataChanged);
    const QString march = QStringLiteral("2024-03-10T10:00:00Z");
    const QString april = QStringLiteral("2024-04-10T10:00:00Z");
    // With three columns: April's two in one row, then March's two in a short row.
    timeline.append({photo("a", april), photo("b", april), photo("c", march), photo("d", march)});
    QCOMPARE(describe(timeline), (QStringList{"H", "0+2", "H", "2+2"}));
    // The next page fills March's short row, then adds rows and a new group.
    timeline.append({photo("e", march), photo("f", march), photo("g", march), photo("h", "")});
    // e fills March's row from 2+2 to 2+3, f and g start 5+2, and the undated h brings a new
    // heading with 7+1.
    QCOMPARE(describe(timeline), (QStringList{"H", "0+2", "H", "2+3", "5+2", "H", "7+1"}));
    // Only row 3, the filled row, changes in place. Appends insert rows, so there is no reset.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.first().at(0).toModelIndex().row(), 3);
    QCOMPARE(resets.size(), 0);
    QCOMPARE(timeline.data(timeline.index(2), PhotoRowList::LabelRole).toString(),
             QStringLiteral("Март 2024"));
    // Row 4 holds f and g. The second cell is g, at item index 6.
    const QVariantList cells = timeline.data(timeline.index(4), PhotoRowList::CellsRole).toList();
    QCOMPARE(cells.size(), 2);
    QCOMPARE(cells.at(1).toMap().value(QStringLiteral("name")).toString(), QStringLiteral("g"));
    QCOMPARE(cells.at(1).toMap().value(QStringLiteral("index")).toInt(), 6);

    // A new width regroups the rows alone.
    timeline.setColumns(2);
    QCOMPARE(resets.size(), 1);
    // Two columns: April 0+2; March's five become 2+2, 4+2, 6+1; the undated one stays 7+1.
    QCOMPARE(describe(timeline), (QStringList{"H", "0+2", "H", "2+2", "4+2", "6+1", "H", "7+1"}));
    // Maps items to rows in that layout: item 5 is in row 4 (4+2), and item 8 is past the last
    // item, so -1.
    QCOMPARE(timeline.rowOfItem(0), 1);
    QCOMPARE(timeline.rowOfItem(5), 4);
    QCOMPARE(timeline.rowOfItem(7), 7);
    QCOMPARE(timeline.rowOfItem(8), -1);
    timeline.clear();
    QCOMPARE(timeline.rowCount(), 0);
}

void TestPhotos::keyMoves_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("target");
    // Columns of 3: April 0 1 | March 2 3 4 / 5 6 7 / 8 | none 9 10 11 / 12
    QTest::newRow("none current: the first") << int(Qt::Key_Down) << -1 << 0;
    QTest::newRow("right across a heading") << int(Qt::Key_Right) << 1 << 2;
    QTest::newRow("left across a heading") << int(Qt::Key_Left) << 2 << 1;
    QTest::newRow("left at the start") << int(Qt::Key_Left) << 0 << 0;
    QTest::newRow("down into the next group, same column") << int(Qt::Key_Down) << 1 << 3;
    // Down from 7, the third column, into row [8], which is shorter, lands on its last item.
    QTest::newRow("down into a short row") << int(Qt::Key_Down) << 7 << 8;
    QTest::newRow("down past a one-item row") << int(Qt::Key_Down) << 8 << 9;
    // Down from 0, the first column, skips the March heading and lands on 2, the same column.
    QTest::newRow("down from a short row's column") << int(Qt::Key_Down) << 0 << 2;
    // Up from 4, the third column, into [0 1], which has no third cell, lands on 1.
    QTest::newRow("up into a short row") << int(Qt::Key_Up) << 4 << 1;
    QTest::newRow("up in the first row") << int(Qt::Key_Up) << 1 << 1;
    QTest::newRow("down in the last row") << int(Qt::Key_Down) << 12 << 12;
    QTest::newRow("home") << int(Qt::Key_Home) << 7 << 0;
    QTest::newRow("end") << int(Qt::Key_End) << 3 << 12;
    // Two rows down from 3: row 5 6 7, then row [8], which is short, so 8.
    QTest::newRow("page down by two rows") << int(Qt::Key_PageDown) << 3 << 8;
    QTest::newRow("page down to the last row") << int(Qt::Key_PageDown) << 10 << 12;
    // Two rows up from 10: row [8], then row 5 6 7, in the same column, so 6.
    QTest::newRow("page up by two rows") << int(Qt::Key_PageUp) << 10 << 6;
    QTest::newRow("page up to the first row") << int(Qt::Key_PageUp) << 4 << 1;
    // A key that does not move the selection returns -1.
    QTest::newRow("not a moving key") << int(Qt::Key_A) << 4 << -1;
}

void TestPhotos::keyMoves() {
    QFETCH(int, key);
    QFETCH(int, current);
    QFETCH(int, target);
    const QString march = QStringLiteral("2024-03-10T10:00:00Z");
    const QString april = QStringLiteral("2024-04-10T10:00:00Z");
    PhotoRowList timeline;
    timeline.setColumns(3);
    // Builds the layout from the data comment: 0 and 1 in April, 2 to 8 in March, 9 to 12 undated.
    QList<Entry> items{photo("0", april), photo("1", april)};
    for (int i = 2; i <= 8; ++i)
        items.append(photo(QString::number(i), march));
    for (int i = 9; i <= 12; ++i)
        items.append(photo(QString::number(i), ""));
    timeline.append(items);
    // The third argument, 2, is the number of rows a page key moves, as the page rows show.
    QCOMPARE(timeline.target(key, current, 2), target);
}

void TestPhotos::columnsForWidth_data() {
    QTest::addColumn<qreal>("width");
    QTest::addColumn<int>("columns");
    QTest::newRow("none yet") << 0.0 << 1;
    QTest::newRow("narrower than a cell") << 100.0 << 1;
    QTest::newRow("one full cell") << 128.0 << 1;
    // One column would need a cell wider than the maximum, so a second column is added.
    QTest::newRow("just over one cell") << 129.0 << 2;
    QTest::newRow("two full cells and the gap") << 258.0 << 2;
    // 258 fits two cells and one gap exactly, so 259 is the first width that needs a third column.
    QTest::newRow("just over two") << 259.0 << 3;
    QTest::newRow("800 wide") << 800.0 << 7;
}

void TestPhotos::columnsForWidth() {
    QFETCH(qreal, width);
    QFETCH(int, columns);
    // The static rule and the columns setWidth pushes into the timeline must agree.
    QCOMPARE(PhotosPage::columnsFor(width), columns);
    PhotosPage page;
    page.setWidth(width);
    QCOMPARE(page.timeline()->columns(), columns);
    // For a positive width, the cells and the gaps between them fill it exactly, and no cell
    // exceeds the maximum. A zero width has nothing to fill.
    if (width > 0) {
        QVERIFY(page.cellSize() <= PhotosPage::kMaxCell);
        QCOMPARE(page.cellSize() * columns + PhotosPage::kGap * (columns - 1), width);
    }
}

void TestPhotos::viewStates_data() {
    QTest::addColumn<QString>("body");
    QTest::newRow("spinner") << "spinnerBody";
    QTest::newRow("error") << "errorBody";
    QTest::newRow("empty") << "emptyBody";
    QTest::newRow("grid") << "photoGrid";
}

void TestPhotos::viewStates() {
    QFETCH(QString, body);
    // The match-all pattern fails the row on any warning while the view is shown.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    if (body == u"photoGrid") {
        QJsonArray entries{photoJson(QStringLiteral("весна.jpg"), "2024-02-29T22:30:00Z"),
                           photoJson(QStringLiteral("b.jpg"), "2024-03-02T10:00:00Z"),
                           photoJson(QStringLiteral("c.mp4"), "")};
        // QJsonArray::at returns a copy, so the changed object must be put back with replace.
        QJsonObject video = entries.at(2).toObject();
        video.insert(QStringLiteral("mime"), QStringLiteral("video/mp4"));
        entries.replace(2, video);
        answerWith(entries);
    }
    devserver::Fault slow;
    slow.kind = devserver::Fault::Kind::StallHead;
    slow.method = "GET";
    slow.pathPrefix = QStringLiteral("/api/v1/files/photos");
    slow.stallMs = 1000;
    // The stalled head keeps the first load running, so the spinner body shows.
    if (body == u"spinnerBody") m_fixture->addFault(slow);
    if (body == u"errorBody") fail();

    QQuickWindow window;
    std::unique_ptr<QObject> view = showPage(window);
    QVERIFY(view);
    QCOMPARE(view->property("title").toString(), QStringLiteral("Фото"));
    QQuickItem *loader = child(view.get(), "bodyLoader");
    QVERIFY(loader);
    QTRY_COMPARE(loader->property("item").value<QQuickItem *>()->objectName(), body);
    // The stalled request must reach the server within this row.
    if (body == u"spinnerBody") QTRY_COMPARE(photoCalls(), 1);
    if (body == u"errorBody") {
        QCOMPARE(child(view.get(), "errorView")->property("message").toString(),
                 QStringLiteral("Сбой на сервере"));
        QQuickItem *retry = child(view.get(), "retryButton");
        QVERIFY(retry);
        // A retry sends the second request. The drive is empty, so the body turns to the empty
        // state.
        QVERIFY(QMetaObject::invokeMethod(retry, "clicked"));
        QTRY_COMPARE(photoCalls(), 2);
        QTRY_COMPARE(loader->property("item").value<QQuickItem *>()->objectName(),
                     QStringLiteral("emptyBody"));
    }
    if (body == u"emptyBody") {
        QQuickItem *empty = child(view.get(), "emptyState");
        QCOMPARE(empty->property("title").toString(), QStringLiteral("Фотографий пока нет"));
        QCOMPARE(empty->property("message").toString(),
                 QStringLiteral("Загрузите снимки или включите автозагрузку — фото появятся "
                                "здесь, по месяцам."));
    }
    if (body == u"photoGrid") {
        // Both dated photos fall in March in local time, one heading and a row. The undated video
        // gets its own heading and row, 4 delegates in all.
        auto *grid = loader->property("item").value<QQuickItem *>();
        // Two headings, a row under each.
        QTRY_COMPARE(grid->property("count").toInt(), 4);
        QQuickItem *heading = testsupport::findItem(grid, QStringLiteral("monthHeading"));
        QVERIFY(heading);
        QCOMPARE(heading->property("text").toString(), QStringLiteral("Март 2024"));
        // The keyboard: the first photo is current; Right moves on, Enter opens the viewer there.
        view->property("focusTarget").value<QQuickItem *>()->forceActiveFocus();
        QTRY_VERIFY(window.activeFocusItem());
        QCOMPARE(window.activeFocusItem()->objectName(), QStringLiteral("photoCell"));
        QCOMPARE(window.activeFocusItem()->property("photoIndex").toInt(), 0);
        // Right moves from 0 to 1. Down from 1 goes into the undated group's one-item row, so 2
        // becomes current and takes focus.
        QTest::keyClick(&window, Qt::Key_Right);
        QCOMPARE(grid->property("currentPhoto").toInt(), 1);
        QTest::keyClick(&window, Qt::Key_Down);
        QCOMPARE(grid->property("currentPhoto").toInt(), 2);
        QCOMPARE(window.activeFocusItem()->property("photoIndex").toInt(), 2);
        QTest::keyClick(&window, Qt::Key_Return);
        QTRY_COMPARE(m_ui->count(QStringLiteral("ViewerPageView")), 1);
        QCOMPARE(m_ui->last(QStringLiteral("ViewerPageView"))
                     ->value(QStringLiteral("initialIndex"))
                     .toInt(),
                 2);
        // The video's cell carries the play mark.
        QQuickItem *videoCell = window.activeFocusItem();
        QQuickItem *mark = testsupport::findItem(videoCell, QStringLiteral("playMark"));
        QVERIFY(mark && mark->isVisible());
    }
}

// The cells of the grid's rows in sight that stand for a photo.
QList<QQuickItem *> cellsInSight(QQuickItem *grid) {
    QList<QQuickItem *> out;
    // The part in sight runs from contentY down one view height, in content coordinates.
    const qreal top = grid->property("contentY").toReal();
    const qreal bottom = top + grid->height();
    for (int i = 0; i < grid->property("count").toInt(); ++i) {
        QQuickItem *row = nullptr;
        // Rows that are not instantiated come back null and are skipped.
        QMetaObject::invokeMethod(grid, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, row),
                                  Q_ARG(int, i));
        // Skips rows wholly above or below the part in sight.
        if (!row || row->y() + row->height() <= top || row->y() >= bottom) continue;
        // Along the item tree: a Repeater's cells are not QObject children of the row.
        QList<QQuickItem *> items{row};
        while (!items.isEmpty()) {
            QQuickItem *item = items.takeLast();
            if (item->objectName() == u"photoCell" && item->isVisible()) out.append(item);
            items += item->childItems();
        }
    }
    return out;
}

// A row the timeline reuses for other photos never shows the photos it stood for before:
// while a cell's own picture is still being decoded, it shows its kind icon.
void TestPhotos::reusedRowShowsOnlyItsOwnPhotos() {
    // Small pictures of their own colour, all of one month: rows of cells only.
    for (int i = 0; i < 140; ++i) {
        QImage image(16, 16, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(i * 360 / 140, 200, 220));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(image.save(&buffer, "PNG"));
        m_fixture.write(QStringLiteral("/Камера/reuse%1.png").arg(i, 3, 10, QLatin1Char('0')), png);
    }
    QQuickWindow window;
    std::unique_ptr<QObject> view = showPage(window);
    QVERIFY(view);
    auto *page = view->property("controller").value<PhotosPage *>();
    // Waits until all 140 are paged in, so positionViewAtEnd below reaches the real end.
    QTRY_COMPARE(page->timeline()->itemCount(), 140);
    QQuickItem *grid = nullptr;
    QTRY_VERIFY((grid = testsupport::findItem(qobject_cast<QQuickItem *>(view.get()),
                                              QStringLiteral("photoGrid"))));
    const auto pictureOf = [](QQuickItem *cell) {
        return testsupport::findItem(cell, QStringLiteral("thumbImage"));
    };
    // True only when some cells are in sight and each shows a picture that is Ready and visible.
    const auto allShown = [&] {
        const QList<QQuickItem *> cells = cellsInSight(grid);
        return !cells.isEmpty() && std::all_of(cells.cbegin(), cells.cend(), [&](QQuickItem *c) {
            return pictureOf(c)->property("status").value<ThumbImage::Status>() ==
                       ThumbImage::Ready &&
                   pictureOf(c)->isVisible();
        });
    };
    // Failure text: the end of each cell's url, its picture's status and its visibility.
    const auto describeCells = [&] {
        QStringList out;
        for (QQuickItem *c : cellsInSight(grid))
            out << QStringLiteral("%1:%2:%3")
                       .arg(c->property("url").toString().right(30))
                       .arg(pictureOf(c)->property("status").toInt())
                       .arg(pictureOf(c)->isVisible());
        return out.join(u' ');
    };
    QTRY_VERIFY2_WITH_TIMEOUT(allShown(), qPrintable(describeCells()), 20000);

    // Decoding is held: the rows now brought into sight are rows reused from the top.
    QSemaphore held;
    // The destructor releases the semaphore and waits for the pool, so a failed check that leaves
    // the function early never leaves a pool task blocked.
    struct Release {
        QSemaphore &held;
        ~Release() {
            held.release();
            offThreadPool()->waitForDone(10000);
        }
    } release{held};
    // Puts a task on the pool that blocks until the semaphore is released.
    offThreadPool()->start([&held] { held.acquire(); });
    QVERIFY(QMetaObject::invokeMethod(grid, "positionViewAtEnd"));
    QTRY_VERIFY(!cellsInSight(grid).isEmpty());
    for (QQuickItem *cell : cellsInSight(grid)) {
        QQuickItem *picture = pictureOf(cell);
        const auto status = picture->property("status").value<ThumbImage::Status>();
        // A cell whose own picture is not decoded may hold another photo's: never shown.
        const QString name = cell->property("photo").toMap().value("name").toString();
        // A cell whose picture is not Ready must hide it. The photo's name goes into the failure
        // message.
        QVERIFY2(status == ThumbImage::Ready || !picture->isVisible(), qPrintable(name));
        // The kind icon shows exactly when the picture is hidden.
        QCOMPARE(testsupport::findItem(cell, QStringLiteral("typeIcon"))->isVisible(),
                 !picture->isVisible());
    }

    held.release();
    QTRY_VERIFY_WITH_TIMEOUT(allShown(), 20000);

    // The rows scrolled away and waiting for reuse hold no picture and ask for none.
    QQuickItem *content = grid->property("contentItem").value<QQuickItem *>();
    QVERIFY(content);
    int pooled = 0;
    for (QQuickItem *row : content->childItems()) {
        if (!row->property("pooled").toBool()) continue;
        ++pooled;
        QList<QQuickItem *> items{row};
        while (!items.isEmpty()) {
            QQuickItem *item = items.takeLast();
            if (auto *picture = qobject_cast<ThumbImage *>(item)) {
                // Each ThumbImage in a pooled row is Null and holds no decoded size.
                QCOMPARE(picture->status(), ThumbImage::Null);
                QVERIFY(picture->decodedSize().isEmpty());
            }
            items += item->childItems();
        }
    }
    // At least one pooled row must have been found, or the loop checked nothing.
    QVERIFY(pooled > 0);
}

QTEST_MAIN(TestPhotos)
#include "test_photos.moc"
