/*
 * Tests HomeShell, the controller of the app's sections, both directly and through the
 * HomeShellView QML view. The controller cases check that only section 0 starts visited, and that
 * selecting sections changes their page keys as expected. The view cases build HomeShellView with
 * a QmlHarness over an installed session. They check which navigation exists at a given width, and
 * that section pages are created lazily and rebuilt on re-select. initTestCase must start the
 * session before it makes the harness, and cleanup drops the harness before the session goes.
 */
#include "installedsession.h"
#include "qmlharness.h"
#include "shell/homeshell.h"

#include <QPointer>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// Repeater-made items are not QObject children of the view: walk the item tree.
using testsupport::findItem;

class TestShell : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void startsOnFilesOnly();
    void reselectRenewsAllButFiles_data();
    void reselectRenewsAllButFiles();
    void switchingKeepsPages();
    void railFromWidth_data();
    void railFromWidth();
    void viewLayoutFollowsWidth_data();
    void viewLayoutFollowsWidth();
    void viewCreatesPagesLazily();

private:
    std::unique_ptr<QQuickItem> loadView(qreal width);

    testsupport::InstalledSession m_session;
    std::unique_ptr<testsupport::QmlHarness> m_qml;
};

void TestShell::initTestCase() {
    // The harness is made only once the session is installed, because the view reads the installed
    // session.
    QVERIFY(m_session.start());
    m_qml = std::make_unique<testsupport::QmlHarness>();
}

void TestShell::cleanupTestCase() {
    // The harness goes first, so no view outlives the session it reads.
    m_qml.reset();
    m_session.tearDown();
}

void TestShell::startsOnFilesOnly() {
    HomeShell shell;
    QCOMPARE(shell.selectedIndex(), 0);
    QVERIFY(shell.isVisited(0));
    for (int i = 1; i < HomeShell::kSections; ++i)
        QVERIFY(!shell.isVisited(i));
    QCOMPARE(shell.destinations().size(), HomeShell::kSections);
}

void TestShell::reselectRenewsAllButFiles_data() {
    QTest::addColumn<int>("section");
    QTest::addColumn<bool>("renewed");
    // Section 0 is the one case whose key survives a re-select; the other rows expect a fresh key.
    QTest::newRow("files keeps its page") << 0 << false;
    QTest::newRow("photos") << 1 << true;
    QTest::newRow("profile") << 4 << true;
}

void TestShell::reselectRenewsAllButFiles() {
    QFETCH(int, section);
    QFETCH(bool, renewed);
    HomeShell shell;
    shell.select(section);
    const QVariantList before = shell.pageKeyList();
    shell.select(section);
    const QVariantList after = shell.pageKeyList();
    // Only the selected section's key is compared: section 0 yields equal keys, so false, and
    // photos yields a new key, so true.
    QCOMPARE(after.at(section) != before.at(section), renewed);
    // Other sections keep their pages either way.
    for (int i = 0; i < HomeShell::kSections; ++i)
        if (i != section) QCOMPARE(after.at(i), before.at(i));
    // Every re-select is a new identity, not a toggle.
    shell.select(section);
    // A third select must again change the key, so renewal is not a flip between two values.
    if (renewed) QVERIFY(shell.pageKey(section) != after.at(section).toInt());
}

void TestShell::switchingKeepsPages() {
    HomeShell shell;
    shell.select(1);
    const int photos = shell.pageKey(1);
    shell.select(0);
    shell.select(1);
    // Switching away and back leaves photos with the key it got on its first visit.
    QCOMPARE(shell.pageKey(1), photos);
    QCOMPARE(shell.selectedIndex(), 1);
    QVERIFY(shell.isVisited(0) && shell.isVisited(1));
    QVERIFY(!shell.isVisited(2));
    shell.select(7); // out of range: nothing changes
    QCOMPARE(shell.selectedIndex(), 1);
}

void TestShell::railFromWidth_data() {
    QTest::addColumn<qreal>("width");
    QTest::addColumn<bool>("rail");
    // The rows straddle 720: 719.5 counts as narrow, so a fractional width just under the limit is
    // not rounded up to a rail.
    QTest::newRow("720") << 720.0 << true;
    QTest::newRow("719") << 719.0 << false;
    QTest::newRow("719.5") << 719.5 << false;
    QTest::newRow("1280") << 1280.0 << true;
}

void TestShell::railFromWidth() {
    QFETCH(qreal, width);
    QFETCH(bool, rail);
    QCOMPARE(HomeShell::useRail(width), rail);
}

std::unique_ptr<QQuickItem> TestShell::loadView(qreal width) {
    std::unique_ptr<QObject> object =
        m_qml->create(QStringLiteral("HomeShellView"),
                      {{QStringLiteral("width"), width}, {QStringLiteral("height"), 600.0}});
    // Ownership moves from the QObject pointer into a QQuickItem pointer; a failed create gives
    // null, which callers check with QVERIFY.
    return std::unique_ptr<QQuickItem>(qobject_cast<QQuickItem *>(object.release()));
}

void TestShell::viewLayoutFollowsWidth_data() {
    // The same rows as railFromWidth, so the view's layout is checked against useRail at the same
    // widths.
    railFromWidth_data();
}

void TestShell::viewLayoutFollowsWidth() {
    QFETCH(qreal, width);
    QFETCH(bool, rail);
    auto view = loadView(width);
    QVERIFY(view);
    // Only the navigation shown exists.
    QQuickItem *shown = findItem(view.get(), QString::fromLatin1(rail ? "navRail" : "navBar"));
    QVERIFY(shown);
    QVERIFY(shown->isVisible());
    QVERIFY(!findItem(view.get(), QString::fromLatin1(rail ? "navBar" : "navRail")));
}

void TestShell::viewCreatesPagesLazily() {
    auto view = loadView(1000);
    QVERIFY(view);
    // The view exposes its HomeShell as the "controller" property, so the test can drive selection
    // directly.
    auto *shell = view->property("controller").value<HomeShell *>();
    QVERIFY(shell);
    auto page = [&view](int i) {
        return findItem(view.get(), QStringLiteral("sectionPage%1").arg(i));
    };
    QVERIFY(page(0));
    QVERIFY(!page(1));
    shell->select(1);
    // A QPointer turns null once the page is destroyed, which is how its renewal is detected
    // below.
    QPointer<QQuickItem> photos = page(1);
    QVERIFY(photos);
    shell->select(0);
    QVERIFY(photos); // kept while hidden
    QPointer<QQuickItem> files = page(0);
    shell->select(0);
    QCOMPARE(page(0), files.data()); // the drive root stays as it was
    shell->select(1);
    shell->select(1); // tapped while shown: made anew
    // QTRY_VERIFY keeps running the event loop until the old page is gone, in case its destruction
    // is deferred.
    QTRY_VERIFY(!photos);
    QVERIFY(page(1));
}

QTEST_MAIN(TestShell)
#include "test_shell.moc"
