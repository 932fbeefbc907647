// The folder page's views, offscreen, against the in-process reference server: every body
// state and both app bars show the controller's state without a single QML warning.
#include "appsession.h"
#include "drive/folderpage.h"
#include "navigator.h"
#include "qmlharness.h"
#include "scriptedinteraction.h"
#include "shell/theme.h"
#include "signedin.h"

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

using testsupport::child;

bool shown(QObject *root, const char *name) {
    QQuickItem *item = child(root, name);
    return item && item->isVisible();
}

// The delegates a grid or list has built, by the entry path they show.
QList<QQuickItem *> delegatesOf(QQuickItem *view) {
    QList<QQuickItem *> out;
    for (QQuickItem *item : view->property("contentItem").value<QQuickItem *>()->childItems())
        if (item->property("path").isValid()) out.append(item);
    return out;
}

QString textOf(QObject *root, const char *name) {
    QQuickItem *item = child(root, name);
    return item ? item->property("text").toString() : QStringLiteral("<none>");
}

} // namespace

class TestFolderView : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void bodyStates_data();
    void bodyStates();
    void appBar_data();
    void appBar();
    void selectionShows_data();
    void selectionShows();
    void secondaryClickOpensMenu_data();
    void secondaryClickOpensMenu();
    void keysReachThePage();
    void pullToRefreshWithMouse();
    void addButtonDrawn();
    void viewMenuTellsCurrentChoice();

private:
    void put(const QString &path) { m_fixture.write(path, "data"); }
    int lists(const QString &path) const {
        return m_fixture.count({}, QStringLiteral("/api/v1/files/list"),
                               {{QStringLiteral("path"), path}});
    }
    // A FolderPageView for path in a shown window, and its controller.
    FolderPage *open(const QString &path, bool root);

    testsupport::SignedIn m_fixture;
    std::unique_ptr<testsupport::QmlHarness> m_qml;
    std::unique_ptr<ScriptedInteraction> m_ui;
    std::unique_ptr<QQuickWindow> m_window;
    std::unique_ptr<QObject> m_view;
};

void TestFolderView::initTestCase() {
    QVERIFY(m_fixture.start());
    m_qml = std::make_unique<testsupport::QmlHarness>();
}

void TestFolderView::init() {
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    QVERIFY(m_fixture.emptyDrive());
    m_fixture->clearRequests();
    m_fixture->clearFaults();
    m_fixture.session()->prefs()->setBool(QStringLiteral("view.grid"), true);
    m_ui = std::make_unique<ScriptedInteraction>();
}

void TestFolderView::cleanup() {
    m_view.reset();
    m_window.reset();
    m_ui.reset();
}

void TestFolderView::cleanupTestCase() {
    m_qml.reset();
    m_fixture.tearDown();
}

// The floating "Добавить" button shows its disc under the software renderer too (these
// tests run on it), not a bare plus on the page.
void TestFolderView::addButtonDrawn() {
    put(QStringLiteral("/a.txt"));
    FolderPage *page = open(QStringLiteral("/"), true);
    QVERIFY(page);
    QTRY_VERIFY(page->loaded());
    QQuickItem *button = child(m_view.get(), "addButton");
    QVERIFY(button && button->isVisible());
    // A point inside the disc but off the plus sign.
    const QPointF inside =
        button->mapToScene(QPointF(button->width() * 0.25, button->height() * 0.5));
    QColor seen;
    QTRY_VERIFY_WITH_TIMEOUT((seen = m_window->grabWindow().pixelColor(inside.toPoint()),
                              seen.rgb() == Theme::instance()->primary().rgb()),
                             5000);
}

// Screen readers hear which sort and which view are current, not only a drawn tick.
void TestFolderView::viewMenuTellsCurrentChoice() {
    // As with a screen reader attached: controls publish their state only then.
    QAccessible::setActive(true);
    m_fixture.session()->prefs()->setBool(QStringLiteral("view.grid"), false);
    FolderPage *page = open(QStringLiteral("/"), true);
    QVERIFY(page);
    page->setSort(QStringLiteral("date"));
    auto *menu = m_view->findChild<QObject *>(QStringLiteral("viewMenu"));
    QVERIFY(menu);
    QVERIFY(QMetaObject::invokeMethod(menu, "open"));
    QTRY_VERIFY(menu->property("opened").toBool());
    QStringList checked;
    int checkable = 0;
    const QList<QQuickItem *> items = menu->findChildren<QQuickItem *>();
    for (QQuickItem *item : items) {
        if (!item->inherits("QQuickMenuItem")) continue;
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(item);
        QVERIFY(accessible);
        if (accessible->state().checkable) ++checkable;
        if (accessible->state().checked) checked.append(accessible->text(QAccessible::Name));
    }
    QCOMPARE(checkable, 5);
    QCOMPARE(checked, (QStringList{QStringLiteral("Сначала новые"), QStringLiteral("Список")}));
    QVERIFY(QMetaObject::invokeMethod(menu, "close"));
    QAccessible::setActive(false);
}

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
    if (!QTest::qWaitForWindowExposed(m_window.get())) return nullptr;
    return m_view->property("controller").value<FolderPage *>();
}

void TestFolderView::bodyStates_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("grid");
    QTest::addColumn<QString>("body"); // objectName of the body shown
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
    m_fixture.makeDir(QStringLiteral("/Пусто"));
    m_fixture.makeDir(QStringLiteral("/Медленно"));
    put(QStringLiteral("/Docs/отчёт.txt"));
    put(QStringLiteral("/Docs/клип.mp4"));
    m_fixture.makeDir(QStringLiteral("/Docs/Архив"));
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
        QTRY_COMPARE(delegatesOf(view).size(), 3);
        // The folder leads; tiles stay within 150 wide.
        QCOMPARE(textOf(delegatesOf(view).first(), "nameLabel"), QStringLiteral("Архив"));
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
    QTest::newRow("drive root") << "/" << true << "Мой диск"
                                << "" << false << false;
    QTest::newRow("pushed root") << "/" << false << "Мой диск"
                                 << "" << true << false;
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
    QCOMPARE(shown(m_view.get(), "subtitle"), !subtitle.isEmpty());
    QCOMPARE(textOf(m_view.get(), "subtitle"), subtitle);
    QCOMPARE(shown(m_view.get(), "backButton"), back);
    QCOMPARE(shown(m_view.get(), "homeButton"), home);
    QVERIFY(shown(m_view.get(), "refreshButton"));
    QVERIFY(shown(m_view.get(), "viewButton"));
    QVERIFY(!shown(m_view.get(), "selectionBar"));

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

    page->toggle(QStringLiteral("/Docs/a.txt"));
    QVERIFY(shown(m_view.get(), "selectionBar"));
    QVERIFY(!shown(m_view.get(), "normalBar"));
    QCOMPARE(textOf(m_view.get(), "selectionTitle"), QStringLiteral("Выбрано: 1"));
    QVERIFY(shown(m_view.get(), "shareButton"));
    QVERIFY(!shown(m_view.get(), "addButton"));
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

    QMetaObject::invokeMethod(child(m_view.get(), "selectAllButton"), "clicked");
    QCOMPARE(textOf(m_view.get(), "selectionTitle"), QStringLiteral("Выбрано: 2"));
    QVERIFY(!shown(m_view.get(), "shareButton"));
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
    const QPoint at = entry->mapToScene(QPointF(entry->width() / 2, entry->height() / 2)).toPoint();
    QTest::mouseClick(m_window.get(), Qt::RightButton, {}, at);

    // The entry alone is selected and its menu opens at the pointer.
    QObject *menu = m_view->findChild<QObject *>(QStringLiteral("contextMenu"));
    QVERIFY(menu);
    QTRY_VERIFY(menu->property("visible").toBool());
    QCOMPARE(page->selectedCount(), 1);
    QCOMPARE(menu->property("count").toInt(), 7);
    QQuickItem *first = nullptr;
    QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, first), Q_ARG(int, 0));
    QVERIFY(first);
    QCOMPARE(first->property("text").toString(), QStringLiteral("Просмотр"));
    QCOMPARE(first->height(), 48.0);
    const QPointF corner =
        menu->property("contentItem").value<QQuickItem *>()->parentItem()->mapToScene({0, 0});
    QVERIFY(qAbs(corner.x() - at.x()) <= 16 && qAbs(corner.y() - at.y()) <= 16);

    // Dismissing the menu of one entry drops the selection.
    QMetaObject::invokeMethod(menu, "close");
    QTRY_VERIFY(!page->selectionMode());

    // A primary click opens the entry (a file: downloaded for its application).
    QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, at);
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
    m_fixture->clearRequests();
    QTest::keyClick(m_window.get(), Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(page->selectedCount(), 1);
    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    QVERIFY(!page->selectionMode());
    QTest::keyClick(m_window.get(), Qt::Key_F5);
    QTRY_COMPARE(lists(QStringLiteral("/Docs")), 1);
}

void TestFolderView::pullToRefreshWithMouse() {
    m_fixture.makeDir(QStringLiteral("/Пусто"));
    FolderPage *page = open(QStringLiteral("/Пусто"), false);
    QVERIFY(page);
    QTRY_VERIFY(child(m_view.get(), "emptyBody"));
    QQuickItem *body = child(m_view.get(), "emptyBody");
    m_fixture->clearRequests();

    QPoint at = body->mapToScene(QPointF(body->width() / 2, 60)).toPoint();
    QTest::mousePress(m_window.get(), Qt::LeftButton, {}, at);
    for (int i = 0; i < 30; ++i) {
        at.ry() += 10;
        QTest::mouseMove(m_window.get(), at, 10);
    }
    QVERIFY(shown(m_view.get(), "pullIndicator"));
    QTest::mouseRelease(m_window.get(), Qt::LeftButton, {}, at, 10);
    QTRY_COMPARE(lists(QStringLiteral("/Пусто")), 1);
}

QTEST_MAIN(TestFolderView)
#include "test_folder_view.moc"
