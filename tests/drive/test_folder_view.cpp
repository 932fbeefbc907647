// The folder page's views, offscreen, against the in-process reference server: every body
// state and both app bars show the controller's state without a single QML warning.
#include "appsession.h"
#include "drive/folderpage.h"
#include "filekind.h"
#include "navigator.h"
#include "qmlharness.h"
#include "scriptedinteraction.h"
#include "shell/theme.h"
#include "signedin.h"

#include <QAccessible>
#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

using testsupport::child;

// True only when the named child exists and is visible, so a child that was never built counts as
// not shown and a check for "hidden" passes then too.
bool shown(QObject *root, const char *name) {
    QQuickItem *item = child(root, name);
    return item && item->isVisible();
}

// The keys of a table row: "Down Shift+Right Ctrl+End …".
void typeKeys(QWindow *window, const QString &keys) {
    // Maps each key word a test may type to its Qt key. A word missing here makes QVERIFY2 fail
    // with that word as the message, so a new key needs an entry before a data row can use it.
    static const QHash<QString, Qt::Key> names{
        {QStringLiteral("Up"), Qt::Key_Up},         {QStringLiteral("Down"), Qt::Key_Down},
        {QStringLiteral("Left"), Qt::Key_Left},     {QStringLiteral("Right"), Qt::Key_Right},
        {QStringLiteral("Home"), Qt::Key_Home},     {QStringLiteral("End"), Qt::Key_End},
        {QStringLiteral("PageUp"), Qt::Key_PageUp}, {QStringLiteral("PageDown"), Qt::Key_PageDown},
        {QStringLiteral("Space"), Qt::Key_Space},   {QStringLiteral("Menu"), Qt::Key_Menu},
        {QStringLiteral("F10"), Qt::Key_F10},       {QStringLiteral("A"), Qt::Key_A},
        {QStringLiteral("Escape"), Qt::Key_Escape}, {QStringLiteral("Return"), Qt::Key_Return},
    };
    // Presses are separated by spaces, and SkipEmptyParts drops the empty pieces, so an empty
    // string (as in the "first entry at the start" row) presses nothing at all.
    for (const QString &press : keys.split(u' ', Qt::SkipEmptyParts)) {
        QStringList parts = press.split(u'+');
        Qt::KeyboardModifiers mods;
        // The last '+' part is the key and every earlier part is a modifier: "Shift+F10" gives key
        // F10 with Shift, and "End" alone has no modifiers.
        const QString key = parts.takeLast();
        // Any modifier word other than exactly "Shift" is read as Control, so "Ctrl+A" sends Ctrl
        // and A.
        for (const QString &mod : parts)
            mods |= mod == QStringLiteral("Shift") ? Qt::ShiftModifier : Qt::ControlModifier;
        QVERIFY2(names.contains(key), qPrintable(key));
        QTest::keyClick(window, names.value(key), mods);
    }
}

// The delegates a grid or list has built, by the entry path they show.
QList<QQuickItem *> delegatesOf(QQuickItem *view) {
    // Only children of the view's contentItem that carry a valid "path" property are kept, which
    // drops other items that live there. The list follows childItems order, so tests can compare
    // two snapshots item by item.
    QList<QQuickItem *> out;
    // The contentItem is reached as a property, so this works for both the grid and the list.
    for (QQuickItem *item : view->property("contentItem").value<QQuickItem *>()->childItems())
        if (item->property("path").isValid()) out.append(item);
    return out;
}

QString textOf(QObject *root, const char *name) {
    QQuickItem *item = child(root, name);
    return item ? item->property("text").toString() : QStringLiteral("<none>");
}

} // namespace

// Each test slot builds its own window and FolderPageView through open(), against a server started
// once in initTestCase. init empties the drive and clears recorded requests and stalls before each
// test, and cleanup destroys the view, the window and the scripted interaction afterwards.
class TestFolderView : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    // Each *_data slot fills rows for the slot of the same name that follows it, and QTest runs
    // that slot once per row.
    void bodyStates_data();
    void bodyStates();
    void appBar_data();
    void appBar();
    void selectionShows_data();
    void selectionShows();
    void secondaryClickOpensMenu_data();
    void secondaryClickOpensMenu();
    void keysReachThePage();
    void keysMoveCurrent_data();
    void keysMoveCurrent();
    void pageKeysKeepCurrentInSight_data();
    void pageKeysKeepCurrentInSight();
    void keysSelect();
    void menuKeyOpensMenuAtItem_data();
    void menuKeyOpensMenuAtItem();
    void enterOpensCurrent();
    void currentSurvivesReload();
    void currentFollowsNewOrder_data();
    void currentFollowsNewOrder();
    void newOrderRedrawsKinds_data();
    void newOrderRedrawsKinds();
    void tabReachesListOnce();
    void pressActionActivates();
    void pullToRefreshWithMouse();
    void addButtonDrawn();
    void viewMenuTellsCurrentChoice();

private:
    // Every file made this way holds the four bytes "data". Size-based orders in later tests rely
    // on that.
    void put(const QString &path) { m_fixture.write(path, "data"); }
    // Counts the list requests the fixture has recorded for that exact path. Callers clear the
    // recorded requests first, so the count means reloads made since that point.
    int lists(const QString &path) const {
        return m_fixture.count({}, QStringLiteral("/api/v1/files/list"),
                               {{QStringLiteral("path"), path}});
    }
    // A FolderPageView for path in a shown window, and its controller.
    FolderPage *open(const QString &path, bool root);
    // /Docs with f01.txt … f12.txt (and the folders given) shown as grid or list, the window
    // active and the keyboard in the list; the grid or list.
    QQuickItem *openWithKeys(bool grid, const QStringList &folders = {});
    // The "path" of the item holding active focus. It is empty when nothing has focus or the
    // focused item is not an entry, so an empty result means the keyboard is not on the list.
    QString focusedPath() const;

    testsupport::SignedIn m_fixture;
    std::unique_ptr<testsupport::QmlHarness> m_qml;
    std::unique_ptr<ScriptedInteraction> m_ui;
    // Replaced by each open(). cleanup resets m_view before this window because the view was
    // created into it.
    std::unique_ptr<QQuickWindow> m_window;
    // The root QML object of the FolderPageView. Its "controller" property yields the FolderPage
    // that tests drive directly.
    std::unique_ptr<QObject> m_view;
};

void TestFolderView::initTestCase() {
    // The server starts once for the whole run. If it fails to start, initTestCase fails and QTest
    // runs none of the tests.
    QVERIFY(m_fixture.start());
    // The QML harness is shared by all tests and released only in cleanupTestCase.
    m_qml = std::make_unique<testsupport::QmlHarness>();
}

void TestFolderView::init() {
    // The pattern ".*" matches every message, so any warning printed during a test fails it. It is
    // set in init so that it covers each test function.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    // Each test starts from an empty drive, so files made by an earlier test or data row never
    // appear in a later listing.
    QVERIFY(m_fixture.emptyDrive());
    // Request counts and stall rules from the previous test are dropped. Otherwise lists() and the
    // spinner row's stall would leak into later tests.
    m_fixture->clearRequests();
    m_fixture->clearFaults();
    // Grid is the default layout. Tests that want the list set this to false before they call
    // open().
    m_fixture.session()->prefs()->setBool(QStringLiteral("view.grid"), true);
    m_ui = std::make_unique<ScriptedInteraction>();
}

void TestFolderView::cleanup() {
    // Destruction order is the view, then the window that holds it, then the scripted interaction.
    m_view.reset();
    m_window.reset();
    m_ui.reset();
}

void TestFolderView::cleanupTestCase() {
    // The harness is released before the server is torn down.
    m_qml.reset();
    m_fixture.tearDown();
}

// The floating "Добавить" button shows its disc under the software renderer too (these
// tests run on it), not a bare plus on the page.
void TestFolderView::addButtonDrawn() {
    // The root gets one file so it has something to load.
    put(QStringLiteral("/a.txt"));
    FolderPage *page = open(QStringLiteral("/"), true);
    QVERIFY(page);
    QTRY_VERIFY(page->loaded());
    QQuickItem *button = child(m_view.get(), "addButton");
    QVERIFY(button && button->isVisible());
    // A point inside the disc but off the plus sign.
    const QPointF inside =
        button->mapToScene(QPointF(button->width() * 0.25, button->height() * 0.5));
    // The point sampled is a quarter of the way across at mid-height, left of the centre where the
    // plus is drawn. QColor::rgb() always reports full alpha, so only the colour channels are
    // compared.
    QColor seen;
    // The comma expression grabs a fresh frame and stores its pixel in seen on each retry.
    // Retrying for up to 5000 ms allows for frames rendered before the button is painted.
    QTRY_VERIFY_WITH_TIMEOUT((seen = m_window->grabWindow().pixelColor(inside.toPoint()),
                              seen.rgb() == Theme::instance()->primary().rgb()),
                             5000);
}

// Screen readers hear which sort and which view are current, not only a drawn tick.
void TestFolderView::viewMenuTellsCurrentChoice() {
    // As with a screen reader attached: controls publish their state only then.
    QAccessible::setActive(true);
    // The list layout is chosen so that the view menu's "Список" item is the one checked.
    m_fixture.session()->prefs()->setBool(QStringLiteral("view.grid"), false);
    FolderPage *page = open(QStringLiteral("/"), true);
    QVERIFY(page);
    // The sort is set before the menu exists, so the menu must read the current choice from the
    // controller when it is made.
    page->setSort(FolderPage::ByDate);
    // The menu is made when its button is first clicked.
    QVERIFY(QMetaObject::invokeMethod(child(m_view.get(), "viewButton"), "clicked"));
    // Emitting the button's clicked signal through the meta-object system opens the menu without
    // any mouse input.
    auto *menu = m_view->findChild<QObject *>(QStringLiteral("viewMenu"));
    QVERIFY(menu);
    QTRY_VERIFY(menu->property("opened").toBool());
    QStringList checked;
    int checkable = 0;
    // All QQuickItem descendants of the menu are collected, and the class-name filter keeps only
    // menu items, leaving out their inner items.
    const QList<QQuickItem *> items = menu->findChildren<QQuickItem *>();
    for (QQuickItem *item : items) {
        if (!item->inherits("QQuickMenuItem")) continue;
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(item);
        QVERIFY(accessible);
        if (accessible->state().checkable) ++checkable;
        if (accessible->state().checked) checked.append(accessible->text(QAccessible::Name));
    }
    // Five checkable items, of which exactly two are checked: one sort choice and one layout
    // choice. The expected order follows the order findChildren returns.
    QCOMPARE(checkable, 5);
    QCOMPARE(checked, (QStringList{QStringLiteral("Сначала новые"), QStringLiteral("Список")}));
    // The menu is closed and accessibility turned off, so later tests run as without a screen
    // reader.
    QVERIFY(QMetaObject::invokeMethod(menu, "close"));
    QAccessible::setActive(false);
}

QQuickItem *TestFolderView::openWithKeys(bool grid, const QStringList &folders) {
    // Names are zero-padded to two digits (7 becomes "07"), so name order is also number order and
    // fileAt(i) gives the entry at index i.
    for (int i = 1; i <= 12; ++i)
        put(QStringLiteral("/Docs/f%1.txt").arg(i, 2, 10, QLatin1Char('0')));
    // Folders are made after the files, but enterOpensCurrent expects its one folder to be the
    // first entry and current at the start.
    for (const QString &folder : folders)
        m_fixture.makeDir(QStringLiteral("/Docs/") + folder);
    // Set before open() so the page starts in the requested layout.
    m_fixture.session()->prefs()->setBool(QStringLiteral("view.grid"), grid);
    FolderPage *page = open(QStringLiteral("/Docs"), false);
    // Every failure returns nullptr, and each caller checks for that with QVERIFY.
    if (!page) return nullptr;
    m_window->requestActivate();
    // Key clicks go to the active window; without activation the forced focus below could not
    // reach an entry.
    if (!QTest::qWaitForWindowActive(m_window.get())) return nullptr;
    QQuickItem *view = nullptr;
    const char *name = grid ? "folderGrid" : "folderList";
    // The body is loaded asynchronously, so this waits (qWaitFor's default five seconds) until the
    // named grid or list exists.
    if (!QTest::qWaitFor([&] { return (view = child(m_view.get(), name)) != nullptr; }))
        return nullptr;
    // As the navigator does when the page is shown.
    m_view->property("focusTarget").value<QQuickItem *>()->forceActiveFocus();
    // Ready only once an entry, an item with a path, holds the keyboard focus.
    return QTest::qWaitFor([this] { return !focusedPath().isEmpty(); }) ? view : nullptr;
}

QString TestFolderView::focusedPath() const {
    QQuickItem *item = m_window->activeFocusItem();
    return item ? item->property("path").toString() : QString();
}

QString fileAt(int index) {
    // Maps a zero-based index to a file path: fileAt(0) is "/Docs/f01.txt" and fileAt(11) is
    // "/Docs/f12.txt". The index matches a view index only while no folder comes before the files.
    return QStringLiteral("/Docs/f%1.txt").arg(index + 1, 2, 10, QLatin1Char('0'));
}

// The item lies wholly inside the view's visible area.
bool inSight(QQuickItem *view, QQuickItem *item) {
    // The item's rectangle is mapped into the view's coordinates. Half a pixel of slack on each
    // side lets fractional layout positions still count as inside.
    const QRectF box = item->mapRectToItem(view, QRectF(0, 0, item->width(), item->height()));
    return box.top() >= -0.5 && box.bottom() <= view->height() + 0.5;
}

void TestFolderView::keysMoveCurrent_data() {
    QTest::addColumn<bool>("grid");
    QTest::addColumn<QString>("keys");
    // Twelve files in rows of 5 are indices 0–4, 5–9 and a short last row of 10–11.
    QTest::addColumn<int>("expected"); // index of the current entry; the grid has rows of 5
    QTest::newRow("grid: first entry at the start") << true << "" << 0;
    QTest::newRow("grid: down a row") << true << "Down" << 5;
    QTest::newRow("grid: right, right, down") << true << "Right Right Down" << 7;
    // 0 goes Right to 1, Down to 6, then Down to 11, because column 1 exists in the short last
    // row.
    QTest::newRow("grid: down into the short last row") << true << "Right Down Down" << 11;
    // 0 goes to 5 and then to 10. A third Down has no row below it, so the current entry stays at
    // 10.
    QTest::newRow("grid: down stays in the last row") << true << "Down Down Down" << 10;
    // From index 1 in the first row, Up has nowhere to go and index 1 stays current.
    QTest::newRow("grid: up from the first row") << true << "Right Up" << 1;
    // In the grid, End alone already reaches the last entry, 11, as Ctrl+End does.
    QTest::newRow("grid: End") << true << "End" << 11;
    QTest::newRow("grid: Ctrl+End, Home") << true << "Ctrl+End Home" << 0;
    QTest::newRow("list: down, down") << false << "Down Down" << 2;
    // End goes to 11 and Up to 10; in the list every step is one row.
    QTest::newRow("list: End, up") << false << "End Up" << 10;
    QTest::newRow("list: Ctrl+End") << false << "Ctrl+End" << 11;
    // The list has one column, so Right leaves the current entry at 0.
    QTest::newRow("list: right does not move") << false << "Right" << 0;
}

// The current entry follows the keys and holds the keyboard focus (so a screen reader names
// it), ringed and in sight.
void TestFolderView::keysMoveCurrent() {
    QFETCH(bool, grid);
    QFETCH(QString, keys);
    QFETCH(int, expected);
    QQuickItem *view = openWithKeys(grid);
    QVERIFY(view);
    // The expected indices assume 5 columns at the 800-pixel width, so the column count is
    // confirmed first.
    if (grid) QCOMPARE(view->property("columns").toInt(), 5);
    typeKeys(m_window.get(), keys);
    // The current index must change at once. Focus and scrolling may follow later, so those are
    // retried.
    QCOMPARE(view->property("currentIndex").toInt(), expected);
    QTRY_COMPARE(focusedPath(), fileAt(expected));
    QQuickItem *item = m_window->activeFocusItem();
    // The ring is looked up inside the focused delegate itself.
    QVERIFY(shown(item, "focusRing"));
    QTRY_VERIFY(inSight(view, item));
}

void TestFolderView::pageKeysKeepCurrentInSight_data() {
    QTest::addColumn<bool>("grid");
    QTest::newRow("grid") << true;
    QTest::newRow("list") << false;
}

void TestFolderView::pageKeysKeepCurrentInSight() {
    QFETCH(bool, grid);
    QQuickItem *view = openWithKeys(grid);
    QVERIFY(view);
    // The list is treated as one column, so the same row rules below hold for both layouts.
    const int columns = grid ? view->property("columns").toInt() : 1;
    // A page is whole rows, at least one, in either direction.
    QTest::keyClick(m_window.get(), Qt::Key_PageDown);
    // From index 0, PageDown must land on the start of a row at least one row down. In a 5-column
    // grid that is 5 or 10; in the list it is any index from 1.
    const int down = view->property("currentIndex").toInt();
    QVERIFY2(down >= columns && down % columns == 0, qPrintable(QString::number(down)));
    QTRY_VERIFY(inSight(view, m_window->activeFocusItem()));
    // End then PageUp must move back by whole rows from 11. In the grid that is 6 or 1; in the
    // list any index below 11.
    QTest::keyClick(m_window.get(), Qt::Key_End);
    QTest::keyClick(m_window.get(), Qt::Key_PageUp);
    const int up = view->property("currentIndex").toInt();
    QVERIFY2(up < 11 && (11 - up) % columns == 0, qPrintable(QString::number(up)));
    QTRY_COMPARE(focusedPath(), fileAt(up));
    QTRY_VERIFY(inSight(view, m_window->activeFocusItem()));
    QTest::keyClick(m_window.get(), Qt::Key_Home);
    // From the first entry, PageUp cannot move up, so index 0 stays current.
    QTest::keyClick(m_window.get(), Qt::Key_PageUp);
    QCOMPARE(view->property("currentIndex").toInt(), 0);
    QTRY_VERIFY(inSight(view, m_window->activeFocusItem()));
}

// Space toggles the current entry; Shift with the arrows selects from where it started;
// Ctrl+A everything; Escape nothing.
void TestFolderView::keysSelect() {
    QQuickItem *view = openWithKeys(true);
    QVERIFY(view);
    FolderPage *page = m_view->property("controller").value<FolderPage *>();
    // Collects file names only, sorted, so the checks do not depend on the order entries were
    // selected.
    const auto selected = [page] {
        QStringList out;
        for (const Entry &e : page->selectedEntries())
            out.append(e.path.section(u'/', -1));
        out.sort();
        return out;
    };
    // Space on the starting entry, index 0, toggles f01.txt on and sets the point that Shift
    // ranges start from.
    typeKeys(m_window.get(), QStringLiteral("Space"));
    QCOMPARE(selected(), QStringList{QStringLiteral("f01.txt")});
    // Two Shift+Right moves take the range from 0 to 2: f01.txt to f03.txt.
    typeKeys(m_window.get(), QStringLiteral("Shift+Right Shift+Right"));
    QCOMPARE(selected(), (QStringList{QStringLiteral("f01.txt"), QStringLiteral("f02.txt"),
                                      QStringLiteral("f03.txt")}));
    // Shift+Down moves from 2 to 7, one row of 5. The range 0 through 7 covers 8 entries, and
    // focus sits on fileAt(7).
    typeKeys(m_window.get(), QStringLiteral("Shift+Down"));
    QCOMPARE(page->selectedCount(), 8);
    QCOMPARE(focusedPath(), fileAt(7));
    // Back to where it started: that entry alone.
    typeKeys(m_window.get(), QStringLiteral("Shift+Home"));
    // Shift+Home brings the current entry back to 0, so the range shrinks to that entry alone.
    QCOMPARE(selected(), QStringList{QStringLiteral("f01.txt")});
    // Plain arrows move to index 2 without changing the selection. Space then adds f03.txt beside
    // f01.txt.
    typeKeys(m_window.get(), QStringLiteral("Right Right Space"));
    QCOMPARE(selected(), (QStringList{QStringLiteral("f01.txt"), QStringLiteral("f03.txt")}));
    // A second Space on the same entry removes it again.
    typeKeys(m_window.get(), QStringLiteral("Space"));
    QCOMPARE(selected(), QStringList{QStringLiteral("f01.txt")});
    typeKeys(m_window.get(), QStringLiteral("Ctrl+A"));
    QCOMPARE(page->selectedCount(), 12);
    // Escape clears every selection but leaves the current entry where it was, at index 2
    // (f03.txt).
    typeKeys(m_window.get(), QStringLiteral("Escape"));
    QCOMPARE(page->selectedCount(), 0);
    QTRY_COMPARE(focusedPath(), fileAt(2));
}

void TestFolderView::menuKeyOpensMenuAtItem_data() {
    QTest::addColumn<bool>("grid");
    QTest::addColumn<QString>("key");
    QTest::newRow("grid, Menu") << true << "Menu";
    QTest::newRow("grid, Shift+F10") << true << "Shift+F10";
    QTest::newRow("list, Shift+F10") << false << "Shift+F10";
}

// The menu keys open the current entry's menu over it, on its first item; Escape closes it and
// the keyboard is back on the entry.
void TestFolderView::menuKeyOpensMenuAtItem() {
    QFETCH(bool, grid);
    QFETCH(QString, key);
    QQuickItem *view = openWithKeys(grid);
    QVERIFY(view);
    FolderPage *page = m_view->property("controller").value<FolderPage *>();
    // One Down moves to index 5 in the grid and to index 1 in the list.
    typeKeys(m_window.get(), QStringLiteral("Down"));
    // The entry is saved before the menu takes focus, so its position can be compared with the
    // menu's afterwards.
    QQuickItem *item = m_window->activeFocusItem();
    QCOMPARE(focusedPath(), fileAt(grid ? 5 : 1));
    typeKeys(m_window.get(), key);

    QObject *menu = m_view->findChild<QObject *>(QStringLiteral("contextMenu"));
    QVERIFY(menu);
    QTRY_VERIFY(menu->property("opened").toBool());
    // Opening the menu selects exactly the current entry.
    QCOMPARE(page->selectedEntries().size(), 1);
    QCOMPARE(page->selectedEntries().first().path, fileAt(grid ? 5 : 1));
    // Over the entry, from its middle (moved up as far as the window needs).
    QQuickItem *panel = menu->property("contentItem").value<QQuickItem *>()->parentItem();
    // The parent of the menu's contentItem is the drawn panel, and its scene rectangle is what
    // must overlap the entry.
    const QRectF shown = panel->mapRectToScene(QRectF(0, 0, panel->width(), panel->height()));
    const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    QVERIFY2(shown.intersects(box), "the menu opens over the entry");
    // The panel's left edge must lie within 16 pixels of the entry's horizontal centre.
    QVERIFY(qAbs(shown.left() - box.center().x()) <= 16);
    QCOMPARE(menu->property("currentIndex").toInt(), 0);
    // The keyboard moves into the menu, onto a menu item.
    QVERIFY(m_window->activeFocusItem()->inherits("QQuickMenuItem"));

    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    QTRY_VERIFY(!menu->property("visible").toBool());
    // Once the menu is gone, focus returns to the same entry and the one-entry selection is
    // dropped.
    QTRY_COMPARE(focusedPath(), fileAt(grid ? 5 : 1));
    QTRY_VERIFY(!page->selectionMode());
}

// Enter opens the current entry: a folder as a pushed page, a file for its application.
void TestFolderView::enterOpensCurrent() {
    // The single folder "Архив" leads the order, so it is current once the list has focus.
    QQuickItem *view = openWithKeys(false, {QStringLiteral("Архив")});
    QVERIFY(view);
    QCOMPARE(focusedPath(), QStringLiteral("/Docs/Архив"));
    QTest::keyClick(m_window.get(), Qt::Key_Return);
    // m_ui records the views the page asks for. Return on a folder asks for one FolderPageView
    // with that folder's path.
    QTRY_COMPARE(m_ui->count("FolderPageView"), 1);
    QCOMPARE(m_ui->last("FolderPageView")->text("path"), QStringLiteral("/Docs/Архив"));
    QTest::keyClick(m_window.get(), Qt::Key_Down);
    // Down has moved from the folder to f01.txt. The keypad Enter, sent with KeypadModifier, opens
    // it like Return does.
    QTest::keyClick(m_window.get(), Qt::Key_Enter, Qt::KeypadModifier);
    QTRY_COMPARE(m_ui->count("DownloadDialogView"), 1);
    // A file opens through a DownloadDialogView for that entry.
    QCOMPARE(m_ui->last("DownloadDialogView")->entryField("name"), QStringLiteral("f01.txt"));
}

// A reload keeps the current entry by path; when that entry is gone, the one now in its place.
void TestFolderView::currentSurvivesReload() {
    QQuickItem *view = openWithKeys(false);
    QVERIFY(view);
    FolderPage *page = m_view->property("controller").value<FolderPage *>();
    // Three Downs from index 0 reach index 3, f04.txt.
    typeKeys(m_window.get(), QStringLiteral("Down Down Down"));
    QCOMPARE(focusedPath(), fileAt(3));
    // An entry before it appears: the same entry, one row further.
    put(QStringLiteral("/Docs/f00.txt"));
    // f00.txt sorts before every other file, so after F5 reloads there are 13 entries and f04.txt
    // has moved to index 4.
    QTest::keyClick(m_window.get(), Qt::Key_F5);
    QTRY_COMPARE(page->sorted().size(), 13);
    QTRY_COMPARE(view->property("currentIndex").toInt(), 4);
    QTRY_COMPARE(focusedPath(), fileAt(3));
    // Grid and back: still there.
    page->setGrid(true);
    // Switching to the grid rebuilds the body. Focus is forced again as openWithKeys does, and the
    // current entry is still f04.txt, found by its path.
    QTRY_VERIFY(child(m_view.get(), "folderGrid"));
    m_view->property("focusTarget").value<QQuickItem *>()->forceActiveFocus();
    QTRY_COMPARE(focusedPath(), fileAt(3));
    // The entry goes: the next one takes its place.
    QVERIFY(QFile::remove(m_fixture.driveRoot() + fileAt(3)));
    // With f04.txt deleted from the drive on disk and the folder reloaded, index 4 now holds
    // f05.txt, which is fileAt(4).
    QTest::keyClick(m_window.get(), Qt::Key_F5);
    QTRY_COMPARE(page->sorted().size(), 12);
    QTRY_COMPARE(focusedPath(), fileAt(4));
}

// Tab reaches every control of the page in reading order and the list once, at its current
// entry.
void TestFolderView::currentFollowsNewOrder_data() {
    // Both layouts run the same checks.
    QTest::addColumn<bool>("grid");
    QTest::newRow("grid") << true;
    QTest::newRow("list") << false;
}

// A new order moves the rows without a reset: the delegates stay, the current entry is the
// same one in its new row, still holding the focus.
void TestFolderView::currentFollowsNewOrder() {
    QFETCH(bool, grid);
    // Name order first, so the starting order is f01.txt to f12.txt.
    m_fixture.session()->prefs()->setString(QStringLiteral("view.sort"), QStringLiteral("name"));
    QQuickItem *view = openWithKeys(grid);
    QVERIFY(view);
    FolderPage *page = m_view->property("controller").value<FolderPage *>();
    // f04.txt grows to 100 bytes while every other file keeps its 4 bytes, so it becomes the
    // largest.
    m_fixture.write(fileAt(3), QByteArray(100, 'x'));
    QTest::keyClick(m_window.get(), Qt::Key_F5);
    // Waits until the reloaded entry at index 3 reports its new size.
    QTRY_COMPARE(page->sorted().value(3).size, 100);
    // The reload has placed the current entry again: the keys start from there.
    QTRY_VERIFY(view->property("settled").toBool());
    // Three Rights in the grid and three Downs in the list both reach index 3, f04.txt.
    typeKeys(m_window.get(),
             grid ? QStringLiteral("Right Right Right") : QStringLiteral("Down Down Down"));
    QTRY_COMPARE(focusedPath(), fileAt(3));
    // Snapshots the built delegates and counts model resets from here on.
    const QList<QQuickItem *> before = delegatesOf(view);
    QSignalSpy resets(page->model(), &QAbstractItemModel::modelReset);

    // The largest first: the current entry leads.
    page->setSort(FolderPage::BySize);
    // By size, largest first, f04.txt at 100 bytes moves from index 3 to index 0.
    QTRY_COMPARE(view->property("currentIndex").toInt(), 0);
    QTRY_COMPARE(focusedPath(), fileAt(3));
    // No reset happened and the very same delegate items remain. The first of them in child order
    // now shows f04.txt.
    QCOMPARE(resets.size(), 0);
    QCOMPARE(delegatesOf(view), before);
    QCOMPARE(textOf(delegatesOf(view).at(0), "nameLabel"), QStringLiteral("f04.txt"));
}

void TestFolderView::newOrderRedrawsKinds_data() {
    QTest::addColumn<bool>("grid");
    QTest::newRow("grid") << true;
    QTest::newRow("list") << false;
}

// Tiles and rows draw an entry's kind from the model's roles, not from a map of the entry:
// after a new order each kept delegate draws the entry it now holds.
void TestFolderView::newOrderRedrawsKinds() {
    QFETCH(bool, grid);
    m_fixture.session()->prefs()->setString(QStringLiteral("view.sort"), QStringLiteral("name"));
    m_fixture.session()->prefs()->setBool(QStringLiteral("view.grid"), grid);
    // Sizes are 1, 300, 200 and 100 bytes, so an order by size differs from the name order a, b,
    // c, d.
    m_fixture.write(QStringLiteral("/Docs/a.pdf"), QByteArray(1, 'x'));
    m_fixture.write(QStringLiteral("/Docs/b.zip"), QByteArray(300, 'x'));
    m_fixture.write(QStringLiteral("/Docs/c.mp3"), QByteArray(200, 'x'));
    m_fixture.write(QStringLiteral("/Docs/d.txt"), QByteArray(100, 'x'));
    // A picture the server makes a thumbnail of (smaller than every file above but a.pdf).
    QByteArray png;
    // A 4×4 red PNG is encoded in memory to serve as the picture file.
    QBuffer buffer(&png);
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QVERIFY(buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "PNG"));
    // Its size must fall strictly between 1 and 100 bytes, which puts it between a.pdf and d.txt
    // by size.
    QVERIFY(png.size() > 1 && png.size() < 100);
    m_fixture.write(QStringLiteral("/Docs/e.png"), png);
    m_fixture.makeDir(QStringLiteral("/Docs/Папка"));
    FolderPage *page = open(QStringLiteral("/Docs"), false);
    QVERIFY(page);
    QQuickItem *loader = child(m_view.get(), "bodyLoader");
    const QString body = grid ? QStringLiteral("folderGrid") : QStringLiteral("folderList");
    // Waits until the loader's item is the grid or list requested by the preference.
    QTRY_COMPARE(loader->property("item").value<QQuickItem *>()->objectName(), body);
    QQuickItem *view = loader->property("item").value<QQuickItem *>();
    // Six delegates: five files and the folder.
    QTRY_COMPARE(delegatesOf(view).size(), 6);
    const QList<QQuickItem *> before = delegatesOf(view);

    page->setSort(FolderPage::BySize);
    // The sort is reordered once b.zip, the largest file, sits at index 1, behind the folder.
    QTRY_COMPARE(page->model()->pathAt(1), QStringLiteral("/Docs/b.zip"));
    QCOMPARE(delegatesOf(view), before);
    // Each kept delegate must show the entry it now holds. Its label and path agree, and only the
    // folder shows the folder icon.
    for (QQuickItem *delegate : before) {
        const QString name = textOf(delegate, "nameLabel");
        const bool folder = name == QStringLiteral("Папка");
        QCOMPARE(delegate->property("path").toString(), QStringLiteral("/Docs/") + name);
        QCOMPARE(shown(delegate, "folderIcon"), folder);
        // Only the picture asks for a thumbnail, at the size the view draws.
        const QString source = child(delegate, "thumbImage")->property("source").toString();
        // Only e.png has a thumbnail source. It names the file and asks for size 256 in the grid
        // or 128 in the list; the other entries have an empty source.
        const bool picture = name == QStringLiteral("e.png");
        QCOMPARE(source.isEmpty(), !picture);
        if (picture) {
            QVERIFY(source.contains(QStringLiteral("e.png")));
            QVERIFY(source.contains(grid ? QStringLiteral("size=256") : QStringLiteral("size=128")));
            continue;
        }
        // Entries other than the picture show a type icon exactly when they are not the folder.
        QCOMPARE(shown(delegate, "typeIcon"), !folder);
        if (folder) continue;
        // The expected icon name and colour come from kindByName for that file name. The colour is
        // stored as an RGBA value.
        const FileKind &kind = kindByName(name);
        QQuickItem *icon = child(delegate, "typeIcon");
        QCOMPARE(icon->property("icon").toString(), kind.icon);
        QCOMPARE(icon->property("color").value<QColor>(), QColor::fromRgba(kind.color));
    }
}

void TestFolderView::tabReachesListOnce() {
    // Right makes index 1, f02.txt, current, so the list's stop in the Tab order can be told apart
    // from its first entry.
    QQuickItem *view = openWithKeys(true);
    QVERIFY(view);
    typeKeys(m_window.get(), QStringLiteral("Right"));
    QStringList stops;
    // Nine Tabs give the seven stops of one cycle plus two more, which show the cycle wrapping
    // around.
    for (int i = 0; i < 9; ++i) {
        QTest::keyClick(m_window.get(), Qt::Key_Tab);
        QQuickItem *item = m_window->activeFocusItem();
        QVERIFY(item);
        // An entry is recorded by its path and any other control by its objectName.
        stops.append(item->property("path").isValid() ? item->property("path").toString()
                                                      : item->objectName());
    }
    // The add button comes first, then the app bar buttons, then the list exactly once at its
    // current entry.
    const QStringList cycle{QStringLiteral("addButton"),
                            QStringLiteral("backButton"),
                            QStringLiteral("searchButton"),
                            QStringLiteral("refreshButton"),
                            QStringLiteral("homeButton"),
                            QStringLiteral("viewButton"),
                            fileAt(1)};
    QCOMPARE(stops.mid(0, 7), cycle);
    // After the list, Tab wraps back to the add button and then the back button.
    QCOMPARE(stops.mid(7), cycle.mid(0, 2));
}

// A screen reader's activation (the accessible Press action) works on the entries of the
// list, the buttons and the menu items, as a click.
void TestFolderView::pressActionActivates() {
    // With accessibility active, the QML items publish their actions.
    QAccessible::setActive(true);
    QQuickItem *view = openWithKeys(true, {QStringLiteral("Архив")});
    QVERIFY(view);
    // Each target must offer the Press action among its action names before the action is
    // performed.
    const auto press = [](QObject *object) {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(object);
        QVERIFY(accessible && accessible->actionInterface());
        QVERIFY(accessible->actionInterface()->actionNames().contains(
            QAccessibleActionInterface::pressAction()));
        accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    };
    QTRY_VERIFY(!delegatesOf(view).isEmpty());
    // The first delegate is the folder "Архив". Pressing it pushes that folder's page.
    press(delegatesOf(view).first());
    QTRY_COMPARE(m_ui->count("FolderPageView"), 1);
    QCOMPARE(m_ui->last("FolderPageView")->text("path"), QStringLiteral("/Docs/Архив"));

    press(child(m_view.get(), "viewButton"));
    QObject *viewMenu = nullptr;
    // The view menu only exists after its button is first used, so its lookup is retried.
    QTRY_VERIFY((viewMenu = m_view->findChild<QObject *>(QStringLiteral("viewMenu"))));
    QTRY_VERIFY(viewMenu->property("opened").toBool());
    QQuickItem *listItem = nullptr;
    // The item at index 5 is confirmed by its text, "Список", before it is pressed.
    QMetaObject::invokeMethod(viewMenu, "itemAt", Q_RETURN_ARG(QQuickItem *, listItem),
                              Q_ARG(int, 5));
    QVERIFY(listItem);
    QCOMPARE(listItem->property("text").toString(), QStringLiteral("Список"));
    press(listItem);
    FolderPage *page = m_view->property("controller").value<FolderPage *>();
    // Pressing the list choice turns grid off on the controller and closes the menu.
    QTRY_VERIFY(!page->grid());
    QTRY_VERIFY(!viewMenu->property("visible").toBool());
    QAccessible::setActive(false);
}

// Builds the view at 800×600 into a new window. It returns nullptr if QML creation or exposure
// fails; otherwise it returns the view's controller.
FolderPage *TestFolderView::open(const QString &path, bool root) {
    m_window = std::make_unique<QQuickWindow>();
    m_view = m_qml->create(QStringLiteral("FolderPageView"),
                           {{QStringLiteral("path"), path},
                            {QStringLiteral("root"), root},
                            {QStringLiteral("width"), 800.0},
                            {QStringLiteral("height"), 600.0}},
                           *m_window, {800, 600});
    if (!m_view) return nullptr;
    m_window->show();
    // Waits for exposure so items have their sizes and the window renders before any checks.
    if (!QTest::qWaitForWindowExposed(m_window.get())) return nullptr;
    return m_view->property("controller").value<FolderPage *>();
}

void TestFolderView::bodyStates_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("grid");
    QTest::addColumn<QString>("body"); // objectName of the body shown
    // "/Медленно" exists but its listing is stalled, "/Нет такой" is never created, and "/Пусто"
    // exists with nothing in it.
    QTest::newRow("spinner") << "/Медленно" << true << "spinnerBody";
    QTest::newRow("error") << "/Нет такой" << true << "errorBody";
    QTest::newRow("empty") << "/Пусто" << true << "emptyBody";
    QTest::newRow("grid") << "/Docs" << true << "folderGrid";
    QTest::newRow("list") << "/Docs" << false << "folderList";
}

void TestFolderView::bodyStates() {
    QFETCH(QString, path);
    QFETCH(bool, grid);
    QFETCH(QString, body);
    // Every row builds the same drive, and only the path and layout differ.
    m_fixture.makeDir(QStringLiteral("/Пусто"));
    m_fixture.makeDir(QStringLiteral("/Медленно"));
    put(QStringLiteral("/Docs/отчёт.txt"));
    put(QStringLiteral("/Docs/клип.mp4"));
    m_fixture.makeDir(QStringLiteral("/Docs/Архив"));
    // Only on the spinner row, GET requests under the list endpoint stall for 1000 ms, which keeps
    // the page loading while the spinner is checked.
    devserver::Fault slow;
    slow.kind = devserver::Fault::Kind::StallHead;
    slow.method = "GET";
    slow.pathPrefix = QStringLiteral("/api/v1/files/list");
    slow.stallMs = 1000;
    if (body == QStringLiteral("spinnerBody")) m_fixture->addFault(slow);
    m_fixture.session()->prefs()->setBool(QStringLiteral("view.grid"), grid);

    FolderPage *page = open(path, false);
    QVERIFY(page);
    QQuickItem *loader = child(m_view.get(), "bodyLoader");
    QVERIFY(loader);
    // Waits until the loader's item carries the expected body's objectName.
    QTRY_COMPARE(loader->property("item").value<QQuickItem *>()->objectName(), body);
    if (body == QStringLiteral("spinnerBody")) QVERIFY(shown(m_view.get(), "spinner"));
    if (body == QStringLiteral("errorBody")) {
        QCOMPARE(child(m_view.get(), "errorView")->property("message").toString(),
                 QStringLiteral("Папка не найдена"));
        QCOMPARE(child(m_view.get(), "errorView")->height(), 420.0);
    }
    if (body == QStringLiteral("emptyBody")) {
        QCOMPARE(child(m_view.get(), "emptyState")->property("title").toString(),
                 QStringLiteral("Здесь пока пусто"));
        QVERIFY(shown(m_view.get(), "emptyAddButton"));
    }
    if (body == QStringLiteral("folderGrid") || body == QStringLiteral("folderList")) {
        QQuickItem *view = child(m_view.get(), qPrintable(body));
        // Three entries: the two files and the folder.
        QTRY_COMPARE(delegatesOf(view).size(), 3);
        // The folder leads; tiles stay within 150 wide.
        QCOMPARE(textOf(delegatesOf(view).first(), "nameLabel"), QStringLiteral("Архив"));
        // cellWidth less 10 may not exceed 150.
        if (grid) QVERIFY(view->property("cellWidth").toReal() - 10 <= 150);
    }
    // The add button floats over every state outside selection mode.
    QVERIFY(shown(m_view.get(), "addButton"));
}

void TestFolderView::appBar_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("root");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("subtitle"); // "" : no second line
    QTest::addColumn<bool>("back");
    QTest::addColumn<bool>("home");
    // A root that is not pushed shows neither back nor home. A pushed root gets back only.
    QTest::newRow("drive root") << "/" << true << "Мой диск"
                                << "" << false << false;
    QTest::newRow("pushed root") << "/" << false << "Мой диск"
                                 << "" << true << false;
    // Below the root, the subtitle is the parent path under "Мой диск", joined with '/', and both
    // back and home show.
    QTest::newRow("top folder") << "/Docs" << false << "Docs"
                                << "Мой диск" << true << true;
    QTest::newRow("deeper folder") << "/Docs/Work" << false << "Work"
                                   << "Мой диск/Docs" << true << true;
}

void TestFolderView::appBar() {
    QFETCH(QString, path);
    QFETCH(bool, root);
    QFETCH(QString, title);
    QFETCH(QString, subtitle);
    QFETCH(bool, back);
    QFETCH(bool, home);
    m_fixture.makeDir(path);
    FolderPage *page = open(path, root);
    QVERIFY(page);
    QTRY_VERIFY(page->loaded());
    QCOMPARE(textOf(m_view.get(), "title"), title);
    // The subtitle is hidden when empty, yet its text is still compared, so a hidden label must
    // hold "".
    QCOMPARE(shown(m_view.get(), "subtitle"), !subtitle.isEmpty());
    QCOMPARE(textOf(m_view.get(), "subtitle"), subtitle);
    QCOMPARE(shown(m_view.get(), "backButton"), back);
    QCOMPARE(shown(m_view.get(), "homeButton"), home);
    QVERIFY(shown(m_view.get(), "refreshButton"));
    QVERIFY(shown(m_view.get(), "viewButton"));
    QVERIFY(!shown(m_view.get(), "selectionBar"));

    // Home asks the Navigator to pop to the first page and back asks it to pop once. Hidden
    // buttons are not clicked, so their expected counts are zero.
    QSignalSpy toFirst(Navigator::instance(), &Navigator::popToFirstRequested);
    QSignalSpy pops(Navigator::instance(), &Navigator::popRequested);
    if (home) QMetaObject::invokeMethod(child(m_view.get(), "homeButton"), "clicked");
    if (back) QMetaObject::invokeMethod(child(m_view.get(), "backButton"), "clicked");
    QCOMPARE(toFirst.size(), home ? 1 : 0);
    QCOMPARE(pops.size(), back ? 1 : 0);
}

void TestFolderView::selectionShows_data() {
    QTest::addColumn<bool>("grid");
    QTest::newRow("grid") << true;
    QTest::newRow("list") << false;
}

void TestFolderView::selectionShows() {
    QFETCH(bool, grid);
    put(QStringLiteral("/Docs/a.txt"));
    put(QStringLiteral("/Docs/b.txt"));
    m_fixture.session()->prefs()->setBool(QStringLiteral("view.grid"), grid);
    FolderPage *page = open(QStringLiteral("/Docs"), false);
    QVERIFY(page);
    QTRY_VERIFY(page->loaded());
    QQuickItem *view = child(m_view.get(), grid ? "folderGrid" : "folderList");
    QTRY_COMPARE(delegatesOf(view).size(), 2);

    // Toggling one entry enters selection mode. The selection bar replaces the normal bar, the
    // title counts 1, sharing is offered and the add button hides.
    page->toggle(QStringLiteral("/Docs/a.txt"));
    QVERIFY(shown(m_view.get(), "selectionBar"));
    QVERIFY(!shown(m_view.get(), "normalBar"));
    QCOMPARE(textOf(m_view.get(), "selectionTitle"), QStringLiteral("Выбрано: 1"));
    QVERIFY(shown(m_view.get(), "shareButton"));
    QVERIFY(!shown(m_view.get(), "addButton"));
    // Every tile shows its check mark whether or not it is selected. In the list, each row's check
    // box is checked only for the selected row, and the actions button is hidden.
    for (QQuickItem *d : delegatesOf(view)) {
        const bool selected = d->property("path").toString() == QStringLiteral("/Docs/a.txt");
        QCOMPARE(d->property("selected").toBool(), selected);
        if (grid) {
            QVERIFY(shown(d, "checkMark"));
        } else {
            QVERIFY(shown(d, "checkBox"));
            QCOMPARE(child(d, "checkBox")->property("checked").toBool(), selected);
            QVERIFY(!shown(d, "actionsButton"));
        }
    }

    // Select all counts 2 entries, and sharing is no longer offered with more than one selected.
    QMetaObject::invokeMethod(child(m_view.get(), "selectAllButton"), "clicked");
    QCOMPARE(textOf(m_view.get(), "selectionTitle"), QStringLiteral("Выбрано: 2"));
    QVERIFY(!shown(m_view.get(), "shareButton"));
    // Clearing the selection ends selection mode and restores the normal bar and the add button.
    QMetaObject::invokeMethod(child(m_view.get(), "clearSelectionButton"), "clicked");
    QVERIFY(!page->selectionMode());
    QVERIFY(shown(m_view.get(), "normalBar"));
    QVERIFY(shown(m_view.get(), "addButton"));
}

void TestFolderView::secondaryClickOpensMenu_data() {
    QTest::addColumn<bool>("grid");
    QTest::newRow("tile") << true;
    QTest::newRow("row") << false;
}

void TestFolderView::secondaryClickOpensMenu() {
    QFETCH(bool, grid);
    put(QStringLiteral("/Docs/a.txt"));
    m_fixture.session()->prefs()->setBool(QStringLiteral("view.grid"), grid);
    FolderPage *page = open(QStringLiteral("/Docs"), false);
    QVERIFY(page);
    const char *viewName = grid ? "folderGrid" : "folderList";
    QTRY_VERIFY(child(m_view.get(), viewName));
    QTRY_COMPARE(delegatesOf(child(m_view.get(), viewName)).size(), 1);
    QQuickItem *entry = delegatesOf(child(m_view.get(), viewName)).first();
    // The centre of the single entry in window coordinates, used for both clicks.
    const QPoint at = entry->mapToScene(QPointF(entry->width() / 2, entry->height() / 2)).toPoint();
    QTest::mouseClick(m_window.get(), Qt::RightButton, {}, at);

    // The entry alone is selected and its menu opens at the pointer.
    QObject *menu = m_view->findChild<QObject *>(QStringLiteral("contextMenu"));
    // The menu must exist and open, with the clicked entry alone selected.
    QVERIFY(menu);
    QTRY_VERIFY(menu->property("visible").toBool());
    QCOMPARE(page->selectedCount(), 1);
    // Seven items, the first being "Просмотр", each 48 high.
    QCOMPARE(menu->property("count").toInt(), 7);
    QQuickItem *first = nullptr;
    QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, first), Q_ARG(int, 0));
    QVERIFY(first);
    QCOMPARE(first->property("text").toString(), QStringLiteral("Просмотр"));
    QCOMPARE(first->height(), 48.0);
    const QPointF corner =
        menu->property("contentItem").value<QQuickItem *>()->parentItem()->mapToScene({0, 0});
    // The panel's top-left corner lies within 16 pixels of the click point on both axes.
    QVERIFY(qAbs(corner.x() - at.x()) <= 16 && qAbs(corner.y() - at.y()) <= 16);

    // Dismissing the menu of one entry drops the selection.
    QMetaObject::invokeMethod(menu, "close");
    // Closing the menu made for one entry leaves selection mode.
    QTRY_VERIFY(!page->selectionMode());

    // A primary click opens the entry (a file: downloaded for its application).
    QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, at);
    // The left click at the same point opens the file through a DownloadDialogView, and selection
    // mode stays off.
    QTRY_COMPARE(m_ui->count("DownloadDialogView"), 1);
    QCOMPARE(m_ui->last("DownloadDialogView")->entryField("name"), QStringLiteral("a.txt"));
    QVERIFY(!page->selectionMode());
}

void TestFolderView::keysReachThePage() {
    put(QStringLiteral("/Docs/a.txt"));
    FolderPage *page = open(QStringLiteral("/Docs"), false);
    QVERIFY(page);
    QTRY_VERIFY(page->loaded());
    m_window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    // As the navigator does when the page is shown.
    m_view->property("focusTarget").value<QQuickItem *>()->forceActiveFocus();
    // Requests are cleared after the first load, so only the F5 reload is counted below.
    m_fixture->clearRequests();
    QTest::keyClick(m_window.get(), Qt::Key_A, Qt::ControlModifier);
    // With one file, Ctrl+A selects one entry, which shows the keys reached the page.
    QCOMPARE(page->selectedCount(), 1);
    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    QVERIFY(!page->selectionMode());
    QTest::keyClick(m_window.get(), Qt::Key_F5);
    QTRY_COMPARE(lists(QStringLiteral("/Docs")), 1);
}

void TestFolderView::pullToRefreshWithMouse() {
    // An empty folder shows emptyBody, the body dragged here.
    m_fixture.makeDir(QStringLiteral("/Пусто"));
    FolderPage *page = open(QStringLiteral("/Пусто"), false);
    QVERIFY(page);
    QTRY_VERIFY(child(m_view.get(), "emptyBody"));
    QQuickItem *body = child(m_view.get(), "emptyBody");
    m_fixture->clearRequests();

    // The press starts 60 pixels below the body's top, at its horizontal centre.
    QPoint at = body->mapToScene(QPointF(body->width() / 2, 60)).toPoint();
    QTest::mousePress(m_window.get(), Qt::LeftButton, {}, at);
    // Thirty moves of 10 pixels drag 300 pixels downward, with a 10 ms delay before each move.
    for (int i = 0; i < 30; ++i) {
        at.ry() += 10;
        QTest::mouseMove(m_window.get(), at, 10);
    }
    QVERIFY(shown(m_view.get(), "pullIndicator"));
    // Releasing after the drag asks for exactly one new listing of the folder.
    QTest::mouseRelease(m_window.get(), Qt::LeftButton, {}, at, 10);
    QTRY_COMPARE(lists(QStringLiteral("/Пусто")), 1);
}

// QTEST_MAIN creates the application and runs every private slot in order. The moc include is
// needed because TestFolderView, a Q_OBJECT class, is declared in this .cpp.
QTEST_MAIN(TestFolderView)
#include "test_folder_view.moc"
