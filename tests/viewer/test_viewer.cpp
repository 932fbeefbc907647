// The viewer's controller and view against the in-process reference server, with scripted
// dialogs.
#include "apiclient.h"
#include "appsession.h"
#include "common/entryvariant.h"
#include "common/thumbimage.h"
#include "coro.h"
#include "formatting.h"
#include "memoryvault.h"
#include "messenger.h"
#include "navigator.h"
#include "qmlharness.h"
#include "scriptedinteraction.h"
#include "signedin.h"
#include "viewer/viewerpage.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString kThumbPath = u"/api/v1/files/thumb"_s;

// Builds an entry as the server would describe it, but with no file behind it on the drive: the
// path is "/" plus the name, the type is image/jpeg with a thumbnail, and mtime stays invalid
// unless one is given.
QVariantMap entryMap(const QString &name, qint64 size = 1000, const QDateTime &mtime = {}) {
    Entry entry;
    entry.name = name;
    entry.path = u"/"_s + name;
    entry.size = size;
    entry.mtime = mtime;
    entry.mime = u"image/jpeg"_s;
    entry.thumb = true;
    return entryToVariant(entry);
}

// Entries named фото-1.jpg up to фото-n.jpg, counted from one, so the entry at index i has the
// number i + 1 in its name; n = 0 gives an empty list.
QVariantList handMade(int n) {
    QVariantList out;
    for (int i = 0; i < n; ++i)
        out.append(entryMap(QStringLiteral("фото-%1.jpg").arg(i + 1)));
    return out;
}

// Returns an empty string when the map has no name, as when the page has no current entry.
QString nameOf(const QVariantMap &entry) {
    return entry.value(u"name"_s).toString();
}

using testsupport::child;

} // namespace

// The first group drives the ViewerPage controller directly; the second builds ViewerPageView in a
// real window. Both share one running server, whose drive init refills before every test.
class TestViewer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void startIndex_data();
    void startIndex();
    void infoLine();
    void deleteCurrent_data();
    void deleteCurrent();
    void closedWhileDeleting();
    void actionsTakeTheirEntry_data();
    void actionsTakeTheirEntry();
    void signedOutDoesNothing();
    void doubleClickZoom_data();
    void doubleClickZoom();

    void viewShowsPage_data();
    void viewShowsPage();
    void viewZoom_data();
    void viewZoom();
    void viewKeysDeleteAndAnswer();
    void viewKeysZoomAndSave();
    void viewEmpty_data();
    void viewEmpty();

private:
    // Writes a 640 x 480 picture straight into the drive's folder; the view tests count on that
    // size for the decoded preview and the zoom to fit.
    void putImage(const QString &name);
    // Entries of the drive's root with these names, in this order, as the server lists them.
    QVariantList listed(const QStringList &names);
    // The view inside a shown window.
    std::unique_ptr<QQuickItem> createView(QQuickWindow &window, const QVariantList &entries,
                                           int initialIndex);

    // Started once for the whole run; each test signs in again in init because some of them sign
    // out.
    testsupport::SignedIn m_fixture;
    // Made anew in init, so dialog counts and scripted confirm answers never carry over between
    // tests.
    std::unique_ptr<ScriptedInteraction> m_ui;
    // Created after the server starts and dropped before it is torn down.
    std::unique_ptr<testsupport::QmlHarness> m_qml;
};

void TestViewer::initTestCase() {
    // Downloads started here land in a home of the test's own.
    m_fixture.usePrivateHome();
    // Signing in is left to init, so a test that signs out does not leave the next one signed out.
    m_fixture.signInAtStart = false;
    QVERIFY(m_fixture.start());
    m_qml = std::make_unique<testsupport::QmlHarness>();
}

void TestViewer::init() {
    // Any warning at all, QML ones included, fails the running test.
    QTest::failOnWarning(QRegularExpression(u".*"_s));
    m_fixture.signIn();
    // Each test starts from three 640 x 480 pictures and a 4096-byte video on an otherwise empty
    // drive.
    QVERIFY(m_fixture.emptyDrive());
    for (const QString &name : {u"a.png"_s, u"b.png"_s, u"c.png"_s})
        putImage(name);
    m_fixture.write(u"/clip.mp4"_s, QByteArray(4096, 'v'));
    m_ui = std::make_unique<ScriptedInteraction>();
    // Cleared after the setup writes, so the request log holds only the traffic the test itself
    // causes.
    m_fixture->clearFaults();
    m_fixture->clearRequests();
}

void TestViewer::cleanup() {
    // Clears faults so one left by a test, such as the failing thumbnails, cannot reach the next
    // test.
    m_ui.reset();
    m_fixture->clearFaults();
}

void TestViewer::cleanupTestCase() {
    m_qml.reset();
    m_fixture.tearDown();
}

void TestViewer::putImage(const QString &name) {
    QImage image(640, 480, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QVERIFY(image.save(m_fixture.driveRoot() + u'/' + name));
}

QVariantList TestViewer::listed(const QStringList &names) {
    // Asks the server through the real client, so the entries carry the server's own fields; the
    // result follows the order of names, not the server's order. If a name is missing, say
    // listed({"x.png"}) gives 0 entries against 1 name, the run stops.
    const QList<Entry> all = testsupport::run(m_fixture.client()->list(u"/"_s));
    QVariantList out;
    for (const QString &name : names) {
        for (const Entry &entry : all)
            if (entry.name == name) out.append(entryToVariant(entry));
    }
    if (out.size() != names.size()) qFatal("the drive lacks some of the entries");
    return out;
}

std::unique_ptr<QQuickItem> TestViewer::createView(QQuickWindow &window,
                                                   const QVariantList &entries, int initialIndex) {
    // Entries and initialIndex are set as the object is created, in an 800 x 600 item.
    std::unique_ptr<QObject> object = m_qml->create(
        u"ViewerPageView"_s, {{u"entries"_s, entries}, {u"initialIndex"_s, initialIndex}}, window,
        {800, 600});
    // An empty result covers both a failed creation and a window never exposed, so the caller's
    // single QVERIFY(view) catches either.
    if (!object) return {};
    std::unique_ptr<QQuickItem> item(qobject_cast<QQuickItem *>(object.release()));
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return {};
    return item;
}

// --- the controller ---------------------------------------------------------------------

void TestViewer::startIndex_data() {
    // Rows give count, the initial index asked for, and the index expected: 7 of 3 becomes 2, -4
    // becomes 0, and an empty list stays at 0.
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("initial");
    QTest::addColumn<int>("index");
    QTest::newRow("beyond the end starts at the last") << 3 << 7 << 2;
    QTest::newRow("negative starts at the first") << 3 << -4 << 0;
    QTest::newRow("inside") << 3 << 1 << 1;
    QTest::newRow("empty list") << 0 << 2 << 0;
}

void TestViewer::startIndex() {
    QFETCH(int, count);
    QFETCH(int, initial);
    QFETCH(int, index);
    // QML may set the two in either order.
    for (const bool entriesFirst : {true, false}) {
        // A new page for each order, so the first pass leaves nothing behind for the second.
        ViewerPage page;
        // Checks that the page model's row signals stay consistent as the entries arrive.
        QAbstractItemModelTester tester(page.pages());
        if (entriesFirst) page.setEntries(handMade(count));
        page.setInitialIndex(initial);
        if (!entriesFirst) page.setEntries(handMade(count));
        QCOMPARE(page.index(), index);
        QCOMPARE(page.count(), count);
        QCOMPARE(page.pages()->rowCount(), count);
        QCOMPARE(page.empty(), count == 0);
        QCOMPARE(page.title(),
                 count == 0 ? QString() : QStringLiteral("фото-%1.jpg").arg(index + 1));
        // Turning pages stays inside the list too.
        page.setIndex(index + 10);
        QCOMPARE(page.index(), qMax(0, count - 1));
        page.setIndex(-1);
        QCOMPARE(page.index(), 0);
    }
}

void TestViewer::infoLine() {
    // The entry at index 1 gets 3565158 bytes, which is 3565158 / 1048576 ≈ 3.4 MB and is written
    // with a comma, and its position reads as 2 of 5, counted from one.
    const QDateTime mtime(QDate(2024, 3, 9), QTime(14, 5));
    QVariantList entries = handMade(5);
    entries[1] = entryMap(u"закат.jpg"_s, 3565158, mtime);
    ViewerPage page;
    page.setEntries(entries);
    page.setInitialIndex(1);
    QCOMPARE(page.title(), u"закат.jpg"_s);
    QCOMPARE(page.infoLine(), u"2 из 5 · 3,4 МБ · "_s + fmtDate(mtime));
    QCOMPARE(nameOf(page.current()), u"закат.jpg"_s);

    // The preview address of each page: the server's thumbnail at 1024.
    const QModelIndex row = page.pages()->index(1);
    // Even a hand-made entry gets a preview address while signed in; it comes from the client's
    // own thumbUrl for the entry's path.
    QCOMPARE(row.data(ViewerPageList::PreviewUrlRole).toString(),
             m_fixture.client()->thumbUrl(u"/закат.jpg"_s, 1024));
    QCOMPARE(row.data(ViewerPageList::NameRole).toString(), u"закат.jpg"_s);
    QCOMPARE(row.data(ViewerPageList::IsVideoRole).toBool(), false);
}

void TestViewer::deleteCurrent_data() {
    QTest::addColumn<int>("start");
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<int>("turnTo"); // a page turned to while the request runs; -1: none
    QTest::addColumn<QString>("gone");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("info");
    // Each row names the starting index, the confirm answer, an optional page turn, the file that
    // should be gone, the one shown after, and how the info line should begin.
    QTest::newRow("last of several") << 2 << true << -1 << "c.png"
                                     << "b.png"
                                     << "2 из 2";
    QTest::newRow("the next slides in") << 1 << true << -1 << "b.png"
                                        << "c.png"
                                        << "2 из 2";
    QTest::newRow("cancelled") << 2 << false << -1 << ""
                               << "c.png"
                               << "3 из 3";
    // Starting on c.png and turning to a.png while the delete runs: c.png goes, a.png stays shown,
    // and it reads 1 of 2.
    QTest::newRow("turned back meanwhile") << 2 << true << 0 << "c.png"
                                           << "a.png"
                                           << "1 из 2";
    // Starting on a.png and turning to c.png meanwhile: a.png goes and c.png moves from index 2 to
    // 1, so it reads 2 of 2.
    QTest::newRow("turned past it meanwhile") << 0 << true << 2 << "a.png"
                                              << "c.png"
                                              << "2 из 2";
}

void TestViewer::deleteCurrent() {
    QFETCH(int, start);
    QFETCH(bool, confirm);
    QFETCH(int, turnTo);
    QFETCH(QString, gone);
    QFETCH(QString, shown);
    QFETCH(QString, info);
    const QStringList names{u"a.png"_s, u"b.png"_s, u"c.png"_s};
    const QVariantList given = listed(names);
    ViewerPage page;
    QAbstractItemModelTester tester(page.pages());
    QSignalSpy closed(&page, &ViewerPage::closeRequested);
    page.setEntries(given);
    page.setInitialIndex(start);
    // The scripted confirm dialog answers from this list in order.
    m_ui->confirmAnswers = {confirm};
    QSignalSpy snacks(Messenger::instance(), &Messenger::snack);

    page.deleteCurrent();
    // Only the entry shown is asked about.
    QCOMPARE(m_ui->count(u"confirm"_s), 1);
    QVERIFY(
        m_ui->last(u"confirm"_s)->text(u"message"_s).startsWith(u"«"_s + names[start] + u"»"_s));
    // Turned after deleteCurrent returns but before the server answers, so the page must keep the
    // entry it showed, not the index.
    if (turnTo >= 0) page.setIndex(turnTo);

    if (confirm) {
        // The delete goes over the network, so the count drops only after the answer is handled.
        QTRY_COMPARE(page.count(), 2);
    } else {
        // One pass of the event loop gives any queued work a chance to show up; a cancelled delete
        // must send nothing and show no snack.
        QCoreApplication::processEvents();
        QCOMPARE(page.count(), 3);
        QCOMPARE(snacks.count(), 0);
    }
    QCOMPARE(page.deletedAny(), confirm);
    QCOMPARE(nameOf(page.current()), shown);
    QCOMPARE(page.title(), shown);
    QVERIFY2(page.infoLine().startsWith(info + u" · "_s), qPrintable(page.infoLine()));
    // The page asks to close only once its last entry is gone.
    QCOMPARE(closed.count(), 0);
    // Only the deleted name is gone, both on disk and from the page model; every other name is
    // still there.
    for (const QString &name : names) {
        QCOMPARE(QFile::exists(m_fixture.driveRoot() + u'/' + name), name != gone);
        QCOMPARE(page.pages()->rowOf(u"/"_s + name) >= 0, name != gone);
    }
    // The list handed to the page is left as it was, three entries.
    QCOMPARE(given.size(), 3);
}

void TestViewer::closedWhileDeleting() {
    // The only entry: deleting it closes the viewer with true.
    {
        ViewerPage page;
        QSignalSpy closed(&page, &ViewerPage::closeRequested);
        page.setEntries(listed({u"a.png"_s}));
        m_ui->confirmAnswers = {true};
        page.deleteCurrent();
        QTRY_COMPARE(closed.count(), 1);
        QCOMPARE(closed.at(0).at(0).toBool(), true);
        QCOMPARE(page.count(), 0);
        QVERIFY(page.empty());
        QVERIFY(page.deletedAny());
    }
    // A screen closed while its delete is on the wire is left alone when the answer comes.
    devserver::Fault slow;
    slow.kind = devserver::Fault::Kind::StallHead;
    slow.method = "POST";
    slow.pathPrefix = u"/api/v1/files/delete"_s;
    slow.stallMs = 300;
    m_fixture->addFault(slow);
    auto page = std::make_unique<ViewerPage>();
    page->setEntries(listed({u"b.png"_s, u"c.png"_s}));
    m_ui->confirmAnswers = {true};
    QSignalSpy snacks(Messenger::instance(), &Messenger::snack);
    page->deleteCurrent();
    page.reset();
    // The snack still comes, exactly once, after the page is gone.
    QTRY_COMPARE(snacks.count(), 1);
    QCOMPARE(snacks.at(0).at(0).toString(), u"Перемещено в корзину"_s);
    // Lets any work still queued after the answer run while the page no longer exists.
    QCoreApplication::processEvents();
}

void TestViewer::actionsTakeTheirEntry_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("name");
    QTest::newRow("share") << "share"
                           << "ShareDialogView"
                           << "b.png";
    QTest::newRow("download") << "download"
                              << "DownloadDialogView"
                              << "b.png";
    QTest::newRow("open another page") << "open"
                                       << "DownloadDialogView"
                                       << "c.png";
}

// Share and download take the current entry, b.png at index 1; openExternally(2) takes the entry
// at index 2, c.png, without turning to it. Each action asks for exactly one dialog.
void TestViewer::actionsTakeTheirEntry() {
    QFETCH(QString, action);
    QFETCH(QString, kind);
    QFETCH(QString, name);
    ViewerPage page;
    page.setEntries(listed({u"a.png"_s, u"b.png"_s, u"c.png"_s}));
    page.setInitialIndex(1);
    if (action == u"share") page.share();
    if (action == u"download") page.download();
    if (action == u"open") page.openExternally(2);
    QTRY_COMPARE(m_ui->count(kind), 1);
    QCOMPARE(m_ui->last(kind)->entryField("name"), name);
    QCOMPARE(m_ui->requests.size(), 1);
}

// While signed out, the page reports itself empty although it holds two entries; previews have no
// address and no action reaches a dialog.
void TestViewer::signedOutDoesNothing() {
    m_fixture.signOut();
    ViewerPage page;
    page.setEntries(handMade(2));
    QVERIFY(page.empty());
    QCOMPARE(page.pages()->index(0).data(ViewerPageList::PreviewUrlRole).toString(), QString());
    m_ui->confirmAnswers = {true};
    page.deleteCurrent();
    page.share();
    page.download();
    page.openExternally(0);
    QCoreApplication::processEvents();
    QVERIFY(m_ui->requests.isEmpty());
    QCOMPARE(page.count(), 2);

    // Signing in again brings the pages back.
    QSignalSpy changed(&page, &ViewerPage::changed);
    m_fixture.signIn();
    // Signing in is announced through changed, and the same entries then show with preview
    // addresses.
    QVERIFY(changed.count() > 0);
    QVERIFY(!page.empty());
    QVERIFY(!page.pages()->index(0).data(ViewerPageList::PreviewUrlRole).toString().isEmpty());
}

void TestViewer::doubleClickZoom_data() {
    QTest::addColumn<qreal>("zoom");
    QTest::addColumn<qreal>("fit");
    QTest::addColumn<qreal>("next");
    // Zooms count relative to fitting. With fit 0.25, 4.0 = 1 / 0.25 is the picture at its own
    // pixels; with fit 0.75 the row expects 2.0.
    QTest::newRow("fitted, small picture: twice") << 1.0 << 0.75 << 2.0;
    QTest::newRow("fitted, large picture: own pixels") << 1.0 << 0.25 << 4.0;
    QTest::newRow("zoomed in: back to fit") << 2.5 << 0.75 << 1.0;
}

void TestViewer::doubleClickZoom() {
    QFETCH(qreal, zoom);
    QFETCH(qreal, fit);
    QFETCH(qreal, next);
    QCOMPARE(ViewerPage::toggledZoom(zoom, fit), next);
    // The wheel and a pinch reach the same zooms and never go below fitting.
    QCOMPARE(ViewerPage::clampZoom(next, fit), next);
    // A zoom below fitting comes back to 1.0.
    QCOMPARE(ViewerPage::clampZoom(0.2, fit), 1.0);
}

// --- the view -----------------------------------------------------------------------------

void TestViewer::viewShowsPage_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("failing");
    QTest::addColumn<bool>("noPreview");
    QTest::addColumn<bool>("play");
    QTest::newRow("image") << "a.png" << false << false << false;
    // Another file: pictures once fetched are kept.
    QTest::newRow("image whose preview fails") << "b.png" << true << true << false;
    QTest::newRow("video without a preview") << "clip.mp4" << false << true << true;
}

void TestViewer::viewShowsPage() {
    QFETCH(QString, name);
    QFETCH(bool, failing);
    QFETCH(bool, noPreview);
    QFETCH(bool, play);
    // Thumbnail requests get status 500 for the whole test; cleanup clears the fault afterwards.
    if (failing) {
        devserver::Fault fault;
        fault.kind = devserver::Fault::Kind::Status;
        fault.pathPrefix = kThumbPath;
        fault.times = -1;
        fault.status = 500;
        m_fixture->addFault(fault);
    }
    QQuickWindow window;
    std::unique_ptr<QQuickItem> view = createView(window, listed({name}), 0);
    QVERIFY(view);
    // The view exposes its ViewerPage through the controller property.
    auto *viewer = view->property("controller").value<ViewerPage *>();
    QVERIFY(viewer);
    QCOMPARE(child(view.get(), "title")->property("text").toString(), name);
    QCOMPARE(child(view.get(), "infoLine")->property("text").toString(), viewer->infoLine());
    QVERIFY(child(view.get(), "topBar")->isVisible());

    auto *pager = child(view.get(), "pager");
    // The pager creates its current slide only after it lays out, so this waits for it.
    QTRY_VERIFY(pager->property("currentItem").value<QQuickItem *>());
    auto *slide = pager->property("currentItem").value<QQuickItem *>();
    QQuickItem *preview = child(slide, "preview");
    // Settles: a picture, or the placeholder instead of an endless spinner.
    if (noPreview)
        QTRY_VERIFY(child(slide, "noPreview")->isVisible());
    else
        QTRY_COMPARE(preview->property("status").toInt(), int(ThumbImage::Ready));
    QCOMPARE(child(slide, "picture")->isVisible(), !noPreview);
    QVERIFY(!child(slide, "busy")->isVisible());
    QCOMPARE(child(slide, "playButton")->isVisible(), play);
    QCOMPARE(child(slide, "openButton")->isVisible(), noPreview);
    if (play && noPreview) {
        // The play button leaves the kind icon and the note readable.
        const auto sceneRect = [](QQuickItem *item) {
            return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        };
        const QRectF button = sceneRect(child(slide, "playButton"));
        QVERIFY(!button.intersects(sceneRect(child(slide, "kindIcon"))));
        QVERIFY(!button.intersects(sceneRect(child(slide, "noPreviewText"))));
    }

    // The request log was cleared in init, so every thumbnail request found here came from this
    // view.
    QList<devserver::RecordedRequest> thumbs;
    for (const devserver::RecordedRequest &r : m_fixture->requests())
        if (r.path == kThumbPath) thumbs.append(r);
    if (play) {
        QVERIFY(thumbs.isEmpty()); // the server has no preview of it
    } else {
        QVERIFY(!thumbs.isEmpty());
        QCOMPARE(thumbs[0].queryValue(u"path"_s), u"/"_s + name);
        QCOMPARE(thumbs[0].queryValue(u"size"_s), u"1024"_s);
        // The thumbnail request carries the signed-in client's token as a bearer token.
        QCOMPARE(thumbs[0].header("authorization"),
                 "Bearer " + m_fixture.client()->token()->toUtf8());
    }
    // Matches the 640 x 480 that putImage wrote.
    if (!noPreview) QCOMPARE(preview->property("decodedSize").toSize(), QSize(640, 480));

    // Both open buttons take the file to the system's application.
    if (noPreview) {
        // The open button shows only without a preview, and the play button only for the video;
        // each click asks for one more download dialog, so for the video the two clicks bring the
        // count to 2.
        QMetaObject::invokeMethod(child(slide, "openButton"), "clicked");
        QTRY_COMPARE(m_ui->count(u"DownloadDialogView"_s), 1);
    }
    if (play) {
        QMetaObject::invokeMethod(child(slide, "playButton"), "clicked");
        QTRY_COMPARE(m_ui->count(u"DownloadDialogView"_s), 2);
    }
}

void TestViewer::viewZoom_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("zoomable");
    QTest::newRow("image") << "c.png" << true;
    QTest::newRow("video") << "clip.mp4" << false;
}

void TestViewer::viewZoom() {
    QFETCH(QString, name);
    QFETCH(bool, zoomable);
    QQuickWindow window;
    std::unique_ptr<QQuickItem> view = createView(window, listed({u"a.png"_s, name}), 1);
    QVERIFY(view);
    auto *pager = child(view.get(), "pager");
    // The view starts on the second page, which sits one pager width in.
    QTRY_COMPARE(pager->property("contentX").toReal(), pager->width());
    auto *slide = pager->property("currentItem").value<QQuickItem *>();
    QQuickItem *picture = child(slide, "picture");
    if (zoomable)
        QTRY_COMPARE(child(slide, "preview")->property("status").toInt(), int(ThumbImage::Ready));
    // The centre of the pager in window coordinates, where the double clicks and the wheel land.
    const QPoint centre =
        pager->mapToScene(QPointF(pager->width() / 2, pager->height() / 2)).toPoint();

    // 640 x 480 inside 800 x 536 is shown enlarged: twice the fit is the closer look.
    const qreal closer = zoomable ? 2.0 : 1.0;
    QTest::mouseDClick(&window, Qt::LeftButton, Qt::NoModifier, centre);
    // The video is not zoomable, so it stays at 1.0.
    QCOMPARE(picture->property("zoom").toReal(), closer);
    // A zoomed picture pans instead of turning the page.
    QCOMPARE(pager->property("interactive").toBool(), !zoomable);
    QCOMPARE(picture->property("interactive").toBool(), zoomable);
    QTest::mouseDClick(&window, Qt::LeftButton, Qt::NoModifier, centre);
    QCOMPARE(picture->property("zoom").toReal(), 1.0);
    QVERIFY(pager->property("interactive").toBool());

    // One notch of the wheel zooms in by a step.
    const QPointF at(centre);
    // An angle delta of 120 is one notch of the wheel.
    QWheelEvent wheel(at, at, QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&window, &wheel);
    QCOMPARE(picture->property("zoom").toReal(), zoomable ? 1.25 : 1.0);
}

void TestViewer::viewKeysDeleteAndAnswer() {
    const QVariantList given = listed({u"a.png"_s, u"b.png"_s, u"c.png"_s});
    QQuickWindow window;
    // Initial index 7 with three entries is clamped to the last, index 2.
    std::unique_ptr<QQuickItem> view = createView(window, given, 7);
    QVERIFY(view);
    auto *viewer = view->property("controller").value<ViewerPage *>();
    auto *pager = child(view.get(), "pager");
    QAbstractItemModelTester tester(viewer->pages());
    QSignalSpy pops(Navigator::instance(), &Navigator::popRequested);

    // Starts on the last page, shown without sliding there first.
    QCOMPARE(viewer->index(), 2);
    QCOMPARE(pager->property("currentIndex").toInt(), 2);
    // Already two page widths in, with no slide there to wait for.
    QTRY_COMPARE(pager->property("contentX").toReal(), 2 * pager->width());

    view->forceActiveFocus();
    QTest::keyClick(&window, Qt::Key_Left);
    QCOMPARE(viewer->index(), 1);
    QCOMPARE(child(view.get(), "title")->property("text").toString(), u"b.png"_s);
    QTest::keyClick(&window, Qt::Key_Right);
    // The second Right is clamped at the last page, so the index stays 2.
    QTest::keyClick(&window, Qt::Key_Right);
    QCOMPARE(viewer->index(), 2);
    QCOMPARE(pager->property("currentIndex").toInt(), 2);

    // The first Delete is confirmed and the second is cancelled.
    m_ui->confirmAnswers = {true, false};
    QTest::keyClick(&window, Qt::Key_Delete);
    QTRY_COMPARE(viewer->count(), 2);
    QCOMPARE(pager->property("count").toInt(), 2);
    // With c.png gone from index 2, the pager moves back to b.png at index 1.
    QCOMPARE(pager->property("currentIndex").toInt(), 1);
    QCOMPARE(child(view.get(), "title")->property("text").toString(), u"b.png"_s);
    // The answer turns true once anything is deleted.
    QCOMPARE(view->property("answer").toBool(), true);
    // The opener's list is its own.
    QCOMPARE(view->property("entries").toList(), given);

    // A cancelled delete keeps the answer as it was; Escape leaves answering it.
    QTest::keyClick(&window, Qt::Key_Delete);
    QCOMPARE(m_ui->count(u"confirm"_s), 2);
    QCOMPARE(viewer->count(), 2);
    QCOMPARE(pops.count(), 0);
    // Escape asks the Navigator to pop the screen, with the answer still true.
    QTest::keyClick(&window, Qt::Key_Escape);
    QCOMPARE(pops.count(), 1);
    QCOMPARE(view->property("answer").toBool(), true);

    // Deleting what is left closes the screen.
    m_ui->confirmAnswers = {true, true};
    QMetaObject::invokeMethod(child(view.get(), "deleteButton"), "clicked");
    QTRY_COMPARE(viewer->count(), 1);
    QMetaObject::invokeMethod(child(view.get(), "deleteButton"), "clicked");
    QTRY_COMPARE(pops.count(), 2);
    QVERIFY(viewer->empty());
}

// + and − zoom the picture by a step, 0 fits it again, Ctrl+S saves the shown file.
void TestViewer::viewKeysZoomAndSave() {
    QQuickWindow window;
    std::unique_ptr<QQuickItem> view = createView(window, listed({u"a.png"_s, u"b.png"_s}), 1);
    QVERIFY(view);
    auto *pager = child(view.get(), "pager");
    QTRY_COMPARE(pager->property("contentX").toReal(), pager->width());
    auto *slide = pager->property("currentItem").value<QQuickItem *>();
    QTRY_COMPARE(child(slide, "preview")->property("status").toInt(), int(ThumbImage::Ready));
    QQuickItem *picture = child(slide, "picture");
    view->forceActiveFocus();

    // Shift with plus and a plain equals sign both zoom in by 1.25, and steps multiply: 1.25 *
    // 1.25 = 1.5625.
    QTest::keyClick(&window, Qt::Key_Plus, Qt::ShiftModifier);
    QCOMPARE(picture->property("zoom").toReal(), 1.25);
    QTest::keyClick(&window, Qt::Key_Equal);
    QCOMPARE(picture->property("zoom").toReal(), 1.25 * 1.25);
    QTest::keyClick(&window, Qt::Key_Minus);
    QCOMPARE(picture->property("zoom").toReal(), 1.25);
    QTest::keyClick(&window, Qt::Key_0);
    QCOMPARE(picture->property("zoom").toReal(), 1.0);
    // Not below fitting.
    QTest::keyClick(&window, Qt::Key_Minus);
    QCOMPARE(picture->property("zoom").toReal(), 1.0);

    // Opens a download dialog for the entry shown, b.png.
    QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
    QTRY_COMPARE(m_ui->count(u"DownloadDialogView"_s), 1);
    QCOMPARE(m_ui->last(u"DownloadDialogView"_s)->entryField("name"), u"b.png"_s);
}

void TestViewer::viewEmpty_data() {
    QTest::addColumn<bool>("signedOut");
    QTest::newRow("no entries") << false;
    QTest::newRow("signed out") << true;
}

// A view with no entries, or with entries while signed out, shows a black background with the top
// bar and the pager hidden.
void TestViewer::viewEmpty() {
    QFETCH(bool, signedOut);
    // The entries are fetched before signing out, because listed needs the signed-in client.
    const QVariantList entries = signedOut ? listed({u"a.png"_s}) : QVariantList();
    if (signedOut) m_fixture.signOut();
    QQuickWindow window;
    std::unique_ptr<QQuickItem> view = createView(window, entries, 0);
    QVERIFY(view);
    QCOMPARE(view->property("color").value<QColor>(), QColor(Qt::black));
    QVERIFY(!child(view.get(), "topBar")->isVisible());
    QVERIFY(!child(view.get(), "pager")->isVisible());
}

QTEST_MAIN(TestViewer)
#include "test_viewer.moc"
