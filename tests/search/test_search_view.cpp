// The search screen's view, offscreen, against the in-process reference server: every body
// state without a QML warning, the keyboard through field and results, and in the whole
// window the folder page's search button, Ctrl+F and Escape. The typing delay is held, so a
// row sees only the searches it sends; each row ends with every search answered.
#include "apiclient.h"
#include "appsession.h"
#include "fakewaits.h"
#include "interaction.h"
#include "navigator.h"
#include "qmlharness.h"
#include "scriptedinteraction.h"
#include "search/searchpage.h"
#include "shell/qmlinteraction.h"
#include "signedin.h"

#include <QAccessible>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {

using testsupport::child;
using testsupport::findItem;

const QStringList kBodies{"spinner", "errorView", "promptState", "nothingFound", "resultList"};

// The delegates the list has built, in row order.
QList<QQuickItem *> rowsOf(QQuickItem *list) {
    QList<QQuickItem *> out;
    for (QQuickItem *item : list->property("contentItem").value<QQuickItem *>()->childItems())
        if (item->property("path").isValid()) out.append(item);
    std::sort(out.begin(), out.end(), [](QQuickItem *a, QQuickItem *b) { return a->y() < b->y(); });
    return out;
}

} // namespace

class TestSearchView : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void bodyStates_data();
    void bodyStates();
    void keyboardOpensResults();
    void openedFromFolderPage();
    void delayEndingAfterPopSearchesNothing();

private:
    // A SearchPageView in a shown, active window with the keyboard in its field.
    SearchPage *open();
    // The program's window, loaded once, shown and active, with the interaction on it.
    QQuickWindow *mainWindow();
    // Types text into the focused field and presses Enter.
    void enter(const QString &text);
    int searches() const { return m_fixture.count("GET", QStringLiteral("/api/v1/files/search")); }
    // Holders of the signed-in client: the session's own and those of requests under way.
    long clientUses() const { return m_fixture.session()->api().use_count(); }

    testsupport::FakeWaits m_waits;
    testsupport::SignedIn m_fixture;
    long m_idleUses = 0;
    std::unique_ptr<testsupport::QmlHarness> m_qml;
    std::unique_ptr<ScriptedInteraction> m_ui;
    std::unique_ptr<QQuickWindow> m_window;
    std::unique_ptr<QObject> m_view;
};

void TestSearchView::initTestCase() {
    QVERIFY(m_fixture.start());
    m_qml = std::make_unique<testsupport::QmlHarness>();
    m_waits.holds = [](int ms) { return ms == SearchPage::kDelayMs; };
    m_waits.hold();
    m_waits.install();
    m_idleUses = clientUses();
}

void TestSearchView::init() {
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    QVERIFY(m_fixture.emptyDrive());
    m_fixture->clearRequests();
    m_fixture->clearFaults();
    m_fixture.write(QStringLiteral("/отчёт.txt"));
    m_fixture.write(QStringLiteral("/Docs/Work/отчёт за май.pdf"));
    m_ui = std::make_unique<ScriptedInteraction>();
}

void TestSearchView::cleanup() {
    m_view.reset();
    m_window.reset();
    // Delays that run out after the page closed search nothing; searches already sent end
    // here, not in the next row or after the process.
    m_waits.release();
    QTRY_COMPARE(m_waits.inFlight(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(clientUses() <= m_idleUses, 10000);
    m_waits.forget();
    m_ui.reset();
}

void TestSearchView::cleanupTestCase() {
    m_qml.reset();
    m_fixture.tearDown();
    m_waits.uninstall();
}

SearchPage *TestSearchView::open() {
    m_window = std::make_unique<QQuickWindow>();
    m_view = m_qml->create(QStringLiteral("SearchPageView"),
                           {{QStringLiteral("width"), 800.0}, {QStringLiteral("height"), 600.0}},
                           *m_window, {800, 600});
    if (!m_view) return nullptr;
    m_window->show();
    m_window->requestActivate();
    if (!QTest::qWaitForWindowActive(m_window.get())) return nullptr;
    auto *field = m_view->property("focusTarget").value<QQuickItem *>();
    if (!field || field != m_view->property("searchField").value<QQuickItem *>()) return nullptr;
    field->forceActiveFocus();
    return m_view->property("controller").value<SearchPage *>();
}

void TestSearchView::enter(const QString &text) {
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, m_window.get(), Qt::Key_unknown, QString(ch),
                            Qt::NoModifier);
    QTest::keyClick(m_window.get(), Qt::Key_Return);
}

void TestSearchView::bodyStates_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("fault"); // "", "stall" or "fail"
    QTest::addColumn<QString>("body");  // objectName of the body shown
    QTest::newRow("prompt") << ""
                            << ""
                            << "promptState";
    QTest::newRow("spinner") << "отчёт"
                             << "stall"
                             << "spinner";
    QTest::newRow("error") << "отчёт"
                           << "fail"
                           << "errorView";
    QTest::newRow("nothing found") << "нет такого"
                                   << ""
                                   << "nothingFound";
    QTest::newRow("results") << "отчёт"
                             << ""
                             << "resultList";
}

void TestSearchView::bodyStates() {
    QFETCH(QString, text);
    QFETCH(QString, fault);
    QFETCH(QString, body);
    devserver::Fault f;
    f.method = "GET";
    f.pathPrefix = QStringLiteral("/api/v1/files/search");
    if (fault == QStringLiteral("stall")) {
        f.kind = devserver::Fault::Kind::StallHead;
        f.stallMs = 1000;
    } else {
        f.status = 500;
        f.body = "{\"error\":\"Сбой сервера\",\"code\":\"error\"}";
    }
    if (!fault.isEmpty()) m_fixture->addFault(f);

    SearchPage *page = open();
    QVERIFY(page);
    if (!text.isEmpty()) enter(text);
    QCOMPARE(page->query(), text);
    // Enter searches at once, the typing delay is still held; a held-back request reaches
    // the server within its row, or it would take the next row's fault.
    QTRY_COMPARE(searches(), text.isEmpty() ? 0 : 1);
    for (const QString &name : kBodies) {
        QQuickItem *item = child(m_view.get(), name);
        QVERIFY2(item, qPrintable(name));
        QTRY_COMPARE_WITH_TIMEOUT(item->isVisible(), name == body, 5000);
    }
    QCOMPARE(child(m_view.get(), "busyRing")->isVisible(), body == QStringLiteral("spinner"));
    if (body == QStringLiteral("resultList")) {
        QQuickItem *list = child(m_view.get(), "resultList");
        QTRY_COMPARE(rowsOf(list).size(), 2);
        QStringList locations;
        for (QQuickItem *row : rowsOf(list))
            locations.append(child(row, "locationLabel")->property("text").toString());
        locations.sort();
        QCOMPARE(locations, (QStringList{"Мой диск", "Мой диск/Docs/Work"}));
    }
    if (body == QStringLiteral("errorView"))
        QCOMPARE(child(m_view.get(), "errorView")->property("message").toString(),
                 QStringLiteral("Сбой сервера"));
}

// Down from the field reaches the results with the first one current; Enter opens the
// current result; a screen reader names it.
void TestSearchView::keyboardOpensResults() {
    m_fixture.makeDir(QStringLiteral("/Отчёты"));
    SearchPage *page = open();
    QVERIFY(page);
    enter(QStringLiteral("отчёт"));
    QQuickItem *list = child(m_view.get(), "resultList");
    QTRY_VERIFY(list->isVisible());
    QTRY_COMPARE(rowsOf(list).size(), 3);

    QTest::keyClick(m_window.get(), Qt::Key_Down);
    QTRY_VERIFY(m_window->activeFocusItem() &&
                m_window->activeFocusItem()->property("path").isValid());
    QCOMPARE(list->property("currentIndex").toInt(), 0);
    QTest::keyClick(m_window.get(), Qt::Key_Down);
    QQuickItem *focused = m_window->activeFocusItem();
    QCOMPARE(list->property("currentIndex").toInt(), 1);
    const QString path = focused->property("path").toString();
    QCOMPARE(page->results()->at(1).path, path);
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(focused);
    QVERIFY(accessible);
    QCOMPARE(accessible->text(QAccessible::Name), page->results()->at(1).name);
    QCOMPARE(accessible->text(QAccessible::Description), SearchPage::locationOf(path));

    QTest::keyClick(m_window.get(), Qt::Key_Return);
    QTRY_COMPARE(m_ui->requests.size(), 1);
    const ScriptedInteraction::Request &r = m_ui->requests.first();
    if (path == QStringLiteral("/Отчёты")) {
        QCOMPARE(r.view, QStringLiteral("FolderPageView"));
        QCOMPARE(r.text("path"), path);
    } else {
        QCOMPARE(r.view, QStringLiteral("DownloadDialogView"));
        QCOMPARE(r.entryField("path"), path);
    }
    // F6 goes back to the field.
    QTest::keyClick(m_window.get(), Qt::Key_F6);
    QTRY_COMPARE(m_window->activeFocusItem(),
                 m_view->property("searchField").value<QQuickItem *>());
}

// In the whole window: the folder page's "Поиск" button and Ctrl+F push the search screen
// with the keyboard in its field; Ctrl+F there comes back to the field; Escape leaves it.
void TestSearchView::openedFromFolderPage() {
    QQuickWindow *window = mainWindow();
    QVERIFY(window);
    QQuickItem *navigator = window->findChild<QQuickItem *>(QStringLiteral("navigator"));
    QVERIFY(navigator);
    QQuickItem *button = nullptr;
    QTRY_VERIFY((button = findItem(window->contentItem(), QStringLiteral("searchButton"))) &&
                button->isVisible());
    const auto topIsSearch = [navigator] {
        auto *top = navigator->property("currentItem").value<QQuickItem *>();
        return top && top->objectName() == QStringLiteral("searchPage");
    };
    const auto fieldFocused = [window, navigator] {
        auto *top = navigator->property("currentItem").value<QQuickItem *>();
        return top && window->activeFocusItem() &&
               window->activeFocusItem() == top->property("searchField").value<QQuickItem *>();
    };
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(button);
    QVERIFY(accessible);
    QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Поиск"));

    QTest::mouseClick(
        window, Qt::LeftButton, {},
        button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
    QTRY_VERIFY(topIsSearch());
    QTRY_VERIFY(fieldFocused());
    QTest::keyClick(window, Qt::Key_Escape);
    QTRY_COMPARE(navigator->property("depth").toInt(), 1);

    for (int round = 0; round < 2; ++round) {
        QTest::keyClick(window, Qt::Key_F, Qt::ControlModifier);
        QTRY_VERIFY(topIsSearch());
        QTRY_VERIFY(fieldFocused());
        QCOMPARE(navigator->property("depth").toInt(), 2);
        // Away from the field and back with Ctrl+F, on the same screen.
        auto *top = navigator->property("currentItem").value<QQuickItem *>();
        child(top, "backButton")->forceActiveFocus();
        QTest::keyClick(window, Qt::Key_F, Qt::ControlModifier);
        QTRY_VERIFY(fieldFocused());
        QCOMPARE(navigator->property("depth").toInt(), 2);
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_COMPARE(navigator->property("depth").toInt(), 1);
    }
    Navigator::instance()->popToFirst();
    Interaction::setCurrent(nullptr);
}

QQuickWindow *TestSearchView::mainWindow() {
    m_ui.reset();
    Interaction::setCurrent(QmlInteraction::instance());
    const QList<QObject *> roots = m_qml->engine()->rootObjects();
    QQuickWindow *window =
        roots.isEmpty() ? m_qml->loadMain() : qobject_cast<QQuickWindow *>(roots.constFirst());
    if (!window) return nullptr;
    window->show();
    window->requestActivate();
    return QTest::qWaitForWindowActive(window) ? window : nullptr;
}

// Closing the page cancels its typing delay: the page lives on through the navigator's pop
// transition, and a delay that ends then sends no search.
void TestSearchView::delayEndingAfterPopSearchesNothing() {
    QQuickWindow *window = mainWindow();
    QVERIFY(window);
    QQuickItem *navigator = window->findChild<QQuickItem *>(QStringLiteral("navigator"));
    QVERIFY(navigator);
    const auto top = [navigator] {
        return navigator->property("currentItem").value<QQuickItem *>();
    };
    QTRY_VERIFY(findItem(window->contentItem(), QStringLiteral("searchButton")));
    QTRY_VERIFY(window->activeFocusItem());
    QTest::keyClick(window, Qt::Key_F, Qt::ControlModifier);
    QTRY_VERIFY(top() && top()->objectName() == QStringLiteral("searchPage"));
    QTRY_COMPARE(window->activeFocusItem(), top()->property("searchField").value<QQuickItem *>());
    QPointer<SearchPage> page = top()->property("controller").value<SearchPage *>();
    QVERIFY(page);
    QTest::sendKeyEvent(QTest::Click, window, Qt::Key_unknown, QStringLiteral("о"), Qt::NoModifier);
    QTRY_COMPARE(m_waits.held(), 1);
    QCOMPARE(page->query(), QStringLiteral("о"));

    QTest::keyClick(window, Qt::Key_Escape);
    QTRY_COMPARE(navigator->property("depth").toInt(), 1);
    QVERIFY2(page, "the page is gone before its closing transition ends");
    m_waits.release();
    QTRY_COMPARE(m_waits.inFlight(), 0);
    QVERIFY2(page, "the delay ended after the page was gone");
    QTRY_VERIFY_WITH_TIMEOUT(!page, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(clientUses() <= m_idleUses, 10000);
    QCOMPARE(searches(), 0);
    Interaction::setCurrent(nullptr);
}

QTEST_MAIN(TestSearchView)
#include "test_search_view.moc"
