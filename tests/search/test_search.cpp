// The search screen's controller against the in-process reference server, with scripted
// screens and waits that hold the typing delay until the test lets it go.
#include "appsession.h"
#include "coro.h"
#include "drive/folderpage.h"
#include "fakewaits.h"
#include "scriptedinteraction.h"
#include "search/searchpage.h"
#include "shell/screenopeners.h"
#include "signedin.h"

#include <QTest>

#include <memory>

namespace {

QStringList namesOf(const QList<Entry> &entries) {
    QStringList out;
    for (const Entry &e : entries)
        out.append(e.name);
    return out;
}

} // namespace

class TestSearch : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void typingWaitsEnterDoesNot();
    void texts_data();
    void texts();
    void olderAnswerDropped();
    void failureShownThenCleared();
    void location_data();
    void location();
    void openResult_data();
    void openResult();
    void folderPageOpensSearch();
    void closedPageChangesNothing();

private:
    int searches(const QString &q) const {
        return m_fixture.count("GET", QStringLiteral("/api/v1/files/search"),
                               {{QStringLiteral("q"), q}});
    }
    int searches() const { return m_fixture.count("GET", QStringLiteral("/api/v1/files/search")); }
    void stallNextSearch();
    // Holders of the signed-in client: the session's own and those of requests under way.
    long clientUses() const { return m_fixture.session()->api().use_count(); }

    testsupport::FakeWaits m_waits;
    testsupport::SignedIn m_fixture;
    long m_idleUses = 0;
    std::unique_ptr<ScriptedInteraction> m_ui;
};

void TestSearch::initTestCase() {
    m_fixture.usePrivateHome();
    QVERIFY(m_fixture.start());
    installScreenOpeners();
    m_waits.holds = [](int ms) { return ms == SearchPage::kDelayMs; };
    m_waits.hold();
    m_waits.install();
    m_idleUses = clientUses();
}

void TestSearch::init() {
    QVERIFY(m_fixture.emptyDrive());
    m_fixture->clearFaults();
    m_fixture->clearRequests();
    m_waits.forget();
    m_ui = std::make_unique<ScriptedInteraction>();
    m_fixture.write(QStringLiteral("/отчёт.txt"));
    m_fixture.write(QStringLiteral("/Docs/Work/отчёт за май.pdf"));
    m_fixture.write(QStringLiteral("/Docs/фото.jpg"));
}

void TestSearch::cleanup() {
    m_waits.release();
    QTRY_COMPARE(m_waits.inFlight(), 0);
    // Every search a row sent ends within it.
    QTRY_VERIFY_WITH_TIMEOUT(clientUses() <= m_idleUses, 10000);
    m_ui.reset();
}

void TestSearch::cleanupTestCase() {
    m_fixture.tearDown();
    m_waits.uninstall();
}

// The next search is answered on the server but its body held back for a while.
void TestSearch::stallNextSearch() {
    devserver::Fault slow;
    slow.kind = devserver::Fault::Kind::StallBody;
    slow.method = "GET";
    slow.pathPrefix = QStringLiteral("/api/v1/files/search");
    slow.stallMs = 1500;
    m_fixture->addFault(slow);
}

// Keystrokes in quick succession send one request, for the last text, once the delay is
// over; Enter sends at once and the delay still runs out into a second request.
void TestSearch::typingWaitsEnterDoesNot() {
    SearchPage page;
    page.changed(QStringLiteral("о"));
    page.changed(QStringLiteral("отч"));
    page.changed(QStringLiteral("отчёт"));
    QTRY_COMPARE(m_waits.held(), 3);
    QCOMPARE(m_waits.heldDurations(), (QList<int>{400, 400, 400}));
    QCOMPARE(searches(), 0);
    QCOMPARE(page.status(), SearchPage::Prompt);

    m_waits.release();
    QTRY_VERIFY(!page.loadState()->busy() && page.results());
    QCOMPARE(searches(), 1);
    QCOMPARE(searches(QStringLiteral("отчёт")), 1);
    QCOMPARE(page.status(), SearchPage::Ready);
    QCOMPARE(page.results()->size(), 2);

    page.changed(QStringLiteral("фото"));
    page.search(QStringLiteral("фото"));
    QTRY_COMPARE(searches(QStringLiteral("фото")), 1);
    QTRY_VERIFY(!page.loadState()->busy());
    QCOMPARE(namesOf(*page.results()), QStringList{"фото.jpg"});
    m_waits.release();
    QTRY_COMPARE(searches(QStringLiteral("фото")), 2);
    QTRY_VERIFY(!page.loadState()->busy());
    QCOMPARE(namesOf(*page.results()), QStringList{"фото.jpg"});
    QCOMPARE(searches(), 3);
}

// The text searched is trimmed; a blank one sends nothing and brings the prompt back.
void TestSearch::texts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("sent"); // the q the server saw; empty for no request
    QTest::addColumn<int>("status");
    QTest::newRow("trimmed") << "  фото \t"
                             << "фото" << int(SearchPage::Ready);
    QTest::newRow("one letter") << "ё"
                                << "ё" << int(SearchPage::Ready);
    QTest::newRow("nothing found") << "нет такого"
                                   << "нет такого" << int(SearchPage::Empty);
    QTest::newRow("signs kept") << "a&b=c"
                                << "a&b=c" << int(SearchPage::Empty);
    QTest::newRow("blank") << "   "
                           << "" << int(SearchPage::Prompt);
    QTest::newRow("cleared") << ""
                             << "" << int(SearchPage::Prompt);
}

void TestSearch::texts() {
    QFETCH(QString, text);
    QFETCH(QString, sent);
    QFETCH(int, status);
    SearchPage page;
    // Something already found: a blank text forgets it.
    page.changed(QStringLiteral("отчёт"));
    testsupport::run(page.searchTask(QStringLiteral("отчёт")));
    QCOMPARE(page.status(), SearchPage::Ready);
    m_fixture->clearRequests();

    page.changed(text);
    m_waits.release();
    QTRY_COMPARE(m_waits.held(), 0);
    if (sent.isEmpty()) {
        QTRY_COMPARE(page.status(), SearchPage::Prompt);
        QVERIFY(!page.results());
        QCOMPARE(searches(), 0);
        return;
    }
    QTRY_VERIFY(!page.loadState()->busy());
    QCOMPARE(searches(), 1);
    QCOMPARE(searches(sent), 1);
    QCOMPARE(int(page.status()), status);
    for (const Entry &e : *page.results())
        QVERIFY(e.name.contains(sent, Qt::CaseInsensitive));
}

// An answer for a text the field no longer holds changes nothing, whether the newer search
// has started yet or not.
void TestSearch::olderAnswerDropped() {
    SearchPage page;
    stallNextSearch();
    page.changed(QStringLiteral("отч"));
    QCoro::Task<> older = page.searchTask(QStringLiteral("отч"));
    QTRY_COMPARE(searches(QStringLiteral("отч")), 1); // answered on the server, body held back
    QCOMPARE(page.status(), SearchPage::Loading);

    // More typed; its delay still runs when the older answer comes.
    page.changed(QStringLiteral("отчёт за"));
    testsupport::run(std::move(older));
    QVERIFY(!page.results());
    QVERIFY(page.loadState()->busy());
    QCOMPARE(page.status(), SearchPage::Loading);

    m_waits.release();
    QTRY_VERIFY(!page.loadState()->busy());
    QCOMPARE(namesOf(*page.results()), QStringList{"отчёт за май.pdf"});

    // Held back again, and this time the newer answer comes first.
    stallNextSearch();
    page.changed(QStringLiteral("фото"));
    older = page.searchTask(QStringLiteral("фото"));
    QTRY_COMPARE(searches(QStringLiteral("фото")), 1);
    page.changed(QStringLiteral("отчёт"));
    testsupport::run(page.searchTask(QStringLiteral("отчёт")));
    QCOMPARE(page.results()->size(), 2);
    testsupport::run(std::move(older));
    QCOMPARE(page.results()->size(), 2);
    QVERIFY(!page.loadState()->busy());
}

// A failure shows its text and keeps what was found; the next success for the field's text
// clears it.
void TestSearch::failureShownThenCleared() {
    SearchPage page;
    devserver::Fault broken;
    broken.method = "GET";
    broken.pathPrefix = QStringLiteral("/api/v1/files/search");
    broken.status = 500;
    broken.body = "{\"error\":\"Сбой сервера\",\"code\":\"error\"}";
    m_fixture->addFault(broken);
    page.search(QStringLiteral("фото"));
    QTRY_COMPARE(page.status(), SearchPage::Failed);
    QCOMPARE(page.loadState()->error(), QStringLiteral("Сбой сервера"));
    QVERIFY(!page.loadState()->busy());

    page.retry();
    QTRY_COMPARE(page.status(), SearchPage::Ready);
    QCOMPARE(page.loadState()->error(), QString());

    m_fixture->addFault(broken);
    page.search(QStringLiteral("фото"));
    QTRY_COMPARE(page.status(), SearchPage::Failed);
    QCOMPARE(namesOf(*page.results()), QStringList{"фото.jpg"});
    QCOMPARE(searches(QStringLiteral("фото")), 3);
}

void TestSearch::location_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("location");
    QTest::newRow("root") << "/отчёт.txt"
                          << "Мой диск";
    QTest::newRow("nested") << "/Docs/Work/отчёт за май.pdf"
                            << "Мой диск/Docs/Work";
    QTest::newRow("folder at root") << "/Docs"
                                    << "Мой диск";
    // A folder that happens to carry the root's title is still a folder.
    QTest::newRow("named like the root") << "/Мой диск/отчёт.txt"
                                         << "Мой диск/Мой диск";
}

void TestSearch::location() {
    QFETCH(QString, path);
    QFETCH(QString, location);
    QCOMPARE(SearchPage::locationOf(path), location);
}

// A result opens as in a folder: a folder page, the viewer among the media of the results
// only, or a download for any other file.
void TestSearch::openResult_data() {
    QTest::addColumn<QString>("opened");
    QTest::addColumn<QString>("request");
    QTest::newRow("folder") << "/Фото"
                            << "FolderPageView";
    QTest::newRow("image") << "/Docs/фото.jpg"
                           << "ViewerPageView";
    QTest::newRow("video") << "/фото-клип.mp4"
                           << "ViewerPageView";
    QTest::newRow("other file") << "/фото.txt"
                                << "DownloadDialogView";
}

void TestSearch::openResult() {
    QFETCH(QString, opened);
    QFETCH(QString, request);
    m_fixture.makeDir(QStringLiteral("/Фото"));
    m_fixture.write(QStringLiteral("/Фото/море.png")); // not a result
    m_fixture.write(QStringLiteral("/фото-клип.mp4"));
    m_fixture.write(QStringLiteral("/фото.txt"));
    SearchPage page;
    page.changed(QStringLiteral("фото"));
    testsupport::run(page.searchTask(QStringLiteral("фото")));
    const QList<Entry> results = *page.results();
    QCOMPARE(results.size(), 4);
    QStringList media;
    int index = -1;
    for (qsizetype i = 0; i < results.size(); ++i) {
        if (results[i].path == opened) index = int(i);
        if (results[i].name.endsWith(QStringLiteral(".jpg")) ||
            results[i].name.endsWith(QStringLiteral(".mp4")))
            media.append(results[i].name);
    }
    QVERIFY(index >= 0);
    // Rows carry the entry's fields and its location.
    const QVariantMap row = page.resultsVariant().at(index).toMap();
    QCOMPARE(row.value("path").toString(), opened);
    QCOMPARE(row.value("location").toString(), SearchPage::locationOf(opened));
    m_fixture->clearRequests();

    testsupport::run(page.openTask(index));
    QCOMPARE(m_ui->requests.size(), 1);
    const ScriptedInteraction::Request &r = m_ui->requests.first();
    QCOMPARE(r.view, request);
    if (request == QStringLiteral("FolderPageView")) {
        QCOMPARE(r.text("path"), opened);
    } else if (request == QStringLiteral("ViewerPageView")) {
        QCOMPARE(r.entryNames(), media);
        QCOMPARE(media.at(r.value("initialIndex").toInt()), opened.section(u'/', -1));
    } else {
        QCOMPARE(r.entryField("path"), opened);
    }
    // The results are not asked again.
    QCOMPARE(searches(), 0);
    QCOMPARE(page.results()->size(), 4);
}

// The folder page's search button pushes the search screen, which takes nothing.
void TestSearch::folderPageOpensSearch() {
    FolderPage folder;
    folder.setPath(QStringLiteral("/Docs"));
    folder.openSearch();
    QTRY_COMPARE(m_ui->count(QStringLiteral("SearchPageView")), 1);
    const ScriptedInteraction::Request *r = m_ui->last(QStringLiteral("SearchPageView"));
    QCOMPARE(r->presentation, Interaction::Presentation::Screen);
    QVERIFY(r->properties.isEmpty());
    QCOMPARE(m_ui->requests.size(), 1);
}

// A page closed while its delay runs searches nothing when the delay ends; one closed with a
// search under way lets the answer go by and keeps nothing once it came.
void TestSearch::closedPageChangesNothing() {
    auto page = std::make_unique<SearchPage>();
    page->changed(QStringLiteral("отчёт"));
    QTRY_COMPARE(m_waits.held(), 1);
    page.reset();
    m_waits.release();
    QTRY_COMPARE(m_waits.inFlight(), 0);

    page = std::make_unique<SearchPage>();
    stallNextSearch();
    page->search(QStringLiteral("фото"));
    QTRY_COMPARE(searches(QStringLiteral("фото")), 1);
    QVERIFY(clientUses() > m_idleUses);
    page.reset();
    QTRY_VERIFY_WITH_TIMEOUT(clientUses() <= m_idleUses, 10000);
    QCOMPARE(searches(), 1);
}

QTEST_MAIN(TestSearch)
#include "test_search.moc"
