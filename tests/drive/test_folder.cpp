// The folder page's controller against the in-process reference server, with scripted
// dialogs and waits that hold the reload delay until the test lets it go.
#include "apiexception.h"
#include "appsession.h"
#include "coro.h"
#include "drive/folderpage.h"
#include "entries/fileactions.h"
#include "entrysort.h"
#include "fakewaits.h"
#include "formatting.h"
#include "messagebar.h"
#include "navigator.h"
#include "offthread.h"
#include "scriptedinteraction.h"
#include "shell/screenopeners.h"
#include "signedin.h"
#include "uploadmanager.h"

#include <QAbstractItemModelTester>
#include <QCoro/QCoroTimer>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;

namespace {

// The file dialog itself fails.
class BrokenPicker : public ScriptedInteraction {
public:
    // Logs the call under "pickFiles" as the scripted interaction does, so count("pickFiles") sees
    // it, then throws from inside the coroutine after one turn of the event loop; addSheet expects
    // the exception's message as the one error shown.
    QCoro::Task<QStringList> pickFiles() override {
        requests.append(Request{QStringLiteral("pickFiles"), {}});
        co_await QCoro::sleepFor(0ms);
        throw ApiException(0, QStringLiteral("io"),
                           QStringLiteral("Диалог выбора файлов недоступен"));
    }
};

// Entries as a root listing would give them: the path is "/" plus the name. An empty time leaves
// mtime unset, which the date order treats as a missing date; mime matters only where opening
// picks a viewer.
Entry entry(const QString &name, bool dir = false, qint64 size = 0, const QString &time = {},
            const QString &mime = {}) {
    Entry e;
    e.name = name;
    e.path = QLatin1Char('/') + name;
    e.dir = dir;
    e.size = size;
    if (!time.isEmpty()) e.mtime = QDateTime::fromString(time, Qt::ISODate);
    e.mime = mime;
    return e;
}

QStringList namesOf(const QList<Entry> &entries) {
    QStringList out;
    for (const Entry &e : entries)
        out.append(e.name);
    return out;
}

// Reads the "text" field of each menu item map; an item that is not a map gives an empty string.
QStringList textsOf(const QVariantList &items) {
    QStringList out;
    for (const QVariant &item : items)
        out.append(item.toMap().value(QStringLiteral("text")).toString());
    return out;
}

// Lets queued work (answers, detached steps) run without waiting for anything in particular.
void settle() {
    // A fixed number of event-loop passes, not a wait for a condition: callers use it to let stray
    // queued work happen, so that a later QCOMPARE can catch an effect that should not have
    // occurred.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
}

} // namespace

// Registers the list type so it can be a column of QTest data in menuItems_data.
Q_DECLARE_METATYPE(QList<Entry>)

class TestFolder : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void sorting_data();
    void sorting();
    void menuItems_data();
    void menuItems();
    void modelRows();
    void contextMenuSelection();
    void actResults_data();
    void actResults();
    void downloadFilesThenFolderNote();
    void loadKeepsWhatItCan();
    void lateOlderAnswerIsDropped();
    void largeFolderOffThread();
    void listingReadAsItArrives_data();
    void listingReadAsItArrives();
    void uploadBurstReloadsOnce();
    void completionMatching_data();
    void completionMatching();
    void pendingReloadDiesWithPage();
    void openEntry_data();
    void openEntry();
    void viewerDeletionReloads();
    void addSheet_data();
    void addSheet();
    void preferencesStored();
    void keys_data();
    void keys();
    void droppedFilesQueued();
    void droppedFolderUploaded();

private:
    // Counts the listing requests for exactly this path that the server recorded since the last
    // clearRequests(); tests clear first so the count covers only what they trigger.
    int lists(const QString &path) const {
        return m_fixture.count("GET", QStringLiteral("/api/v1/files/list"),
                               {{QStringLiteral("path"), path}});
    }
    // The next listing is answered on the server but its body held back for 1.5 s.
    void holdNextListingBody() {
        // Only requests whose path starts with the listing prefix are slowed; tests then poll
        // lists() to know the request has reached the server before going on.
        devserver::Fault slow;
        slow.kind = devserver::Fault::Kind::StallBody;
        slow.method = "GET";
        slow.pathPrefix = QStringLiteral("/api/v1/files/list");
        slow.stallMs = 1500;
        m_fixture->addFault(slow);
    }
    std::unique_ptr<FolderPage> loadedPage(const QString &path);

    // Intercepts timed waits for the whole run; which ones it holds is set in initTestCase.
    testsupport::FakeWaits m_waits;
    // A signed-in session against the in-process server: the arrow reaches the server's faults and
    // request log, the dot the drive, preferences and session.
    testsupport::SignedIn m_fixture;
    // Made anew in init() so scripted answers and recorded requests never carry across tests;
    // addSheet swaps in BrokenPicker.
    std::unique_ptr<ScriptedInteraction> m_ui;
    std::unique_ptr<testsupport::MessageBar> m_snacks;
};

void TestFolder::initTestCase() {
    // Downloads land in a private home, never the real one.
    m_fixture.usePrivateHome();
    QVERIFY(m_fixture.start());
    installScreenOpeners();
    // Every reload delay is held until released; other waits (the upload queue's throttle)
    // pass on the next turn of the event loop.
    m_waits.holds = [](int ms) { return ms == FolderPage::kReloadDelayMs; };
    m_waits.hold();
    m_waits.install();
}

void TestFolder::init() {
    // Each test starts from an empty drive, no faults and an empty request log, so lists() counts
    // start at zero.
    QVERIFY(m_fixture.emptyDrive());
    m_fixture->clearFaults();
    m_fixture->clearRequests();
    // preferencesStored changes these and a FolderPage reads them when it is built, so every test
    // resets them first.
    m_fixture.session()->prefs()->setBool(QStringLiteral("view.grid"), true);
    m_fixture.session()->prefs()->setString(QStringLiteral("view.sort"), QStringLiteral("name"));
    m_waits.forget();
    m_ui = std::make_unique<ScriptedInteraction>();
    m_snacks = std::make_unique<testsupport::MessageBar>();
}

void TestFolder::cleanup() {
    // Held reloads are released, and they and running uploads must drain before the next init()
    // empties the drive under them.
    m_waits.release();
    QTRY_COMPARE(m_waits.held(), 0);
    QTRY_COMPARE(UploadManager::instance()->runningCount(), 0);
    UploadManager::instance()->clearFinished();
    m_ui.reset();
}

void TestFolder::cleanupTestCase() {
    // The server goes down before the waits are uninstalled.
    m_fixture.tearDown();
    m_waits.uninstall();
}

// Loads to the end through testsupport::run. A function returning the page cannot use QVERIFY, so
// a failed load ends the whole run with qFatal. setRoot is true only for "/".
std::unique_ptr<FolderPage> TestFolder::loadedPage(const QString &path) {
    auto page = std::make_unique<FolderPage>();
    page->setPath(path);
    page->setRoot(path == QLatin1String("/"));
    testsupport::run(page->loadTask());
    if (!page->loaded()) qFatal("%s did not load", qPrintable(path));
    return page;
}

// --- order and menus -------------------------------------------------------------------

void TestFolder::sorting_data() {
    // The same seven entries under every key, folders always first. By name, "_x" (code 0x5F)
    // comes before "apple" once case is ignored, as lowercase 'a' is 0x61; with case kept,
    // "Banana" ('B' is 0x42) would come first. "яблоко" (я, U+044F) precedes "ёж" (ё, U+0451)
    // because the code decides, not the alphabet.
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("order");
    // The same folder under every key: see the entries in sorting().
    QTest::newRow("name: folders first, case ignored, by character code")
        << QStringLiteral("name")
        << QStringList{"Alpha", "zoo", "_x", "apple", "Banana", "яблоко", "ёж"};
    QTest::newRow("unknown key sorts by name")
        << QStringLiteral("whatever")
        << QStringList{"Alpha", "zoo", "_x", "apple", "Banana", "яблоко", "ёж"};
    // Files by date: яблоко (March 2024), Banana (January 2024), _x (2023), ёж (2022), then apple
    // with no date; among folders the dated zoo goes before Alpha, which has none.
    QTest::newRow("date: newer first, missing dates last in their group")
        << QStringLiteral("date")
        << QStringList{"zoo", "Alpha", "яблоко", "Banana", "_x", "ёж", "apple"};
    // Files by size: apple 3000, яблоко 500, ёж 20, Banana 10, _x 0, with the folders still ahead
    // of them.
    QTest::newRow("size: folders still first, larger first")
        << QStringLiteral("size")
        << QStringList{"zoo", "Alpha", "apple", "яблоко", "ёж", "Banana", "_x"};
}

void TestFolder::sorting() {
    QFETCH(QString, key);
    QFETCH(QStringList, order);
    const QList<Entry> folder{
        entry("Banana", false, 10, "2024-01-01T10:00:00"),
        entry("zoo", true, 0, "2024-05-01T10:00:00"),
        entry("apple", false, 3000),
        entry("яблоко", false, 500, "2024-03-01T10:00:00"),
        entry("Alpha", true),
        entry("_x", false, 0, "2023-06-01T10:00:00"),
        entry("ёж", false, 20, "2022-01-01T10:00:00"),
    };
    QCOMPARE(namesOf(sortedEntries(folder, key)), order);
}

void TestFolder::menuItems_data() {
    QTest::addColumn<QList<Entry>>("targets");
    QTest::addColumn<QStringList>("texts");
    // The items every row ends with, whatever the targets.
    const QStringList always{"Переместить", "Копировать", "Удалить"};
    QTest::newRow("one folder") << QList<Entry>{entry("Docs", true)}
                                << QStringList{"Открыть", "Поделиться ссылкой", "Переименовать"} +
                                       always;
    QTest::newRow("one file") << QList<Entry>{entry("a.pdf")}
                              << QStringList{"Просмотр", "Скачать", "Поделиться ссылкой",
                                             "Переименовать"} +
                                     always;
    // Several targets lose the single-entry items; download stays only while one of them is a
    // file.
    QTest::newRow("folders only") << QList<Entry>{entry("A", true), entry("B", true)} << always;
    QTest::newRow("a folder and a file")
        << QList<Entry>{entry("A", true), entry("b.txt")} << QStringList{"Скачать"} + always;
}

void TestFolder::menuItems() {
    QFETCH(QList<Entry>, targets);
    QFETCH(QStringList, texts);
    // menuVariant turns the items into maps holding the text, act and danger keys read below.
    const QVariantList items = EntryActions::menuVariant(EntryActions::menuItems(targets));
    QCOMPARE(textsOf(items), texts);
    // Every item names an action the page runs; only "Удалить" is drawn as dangerous.
    for (const QVariant &v : items) {
        const QVariantMap item = v.toMap();
        // Each act name must map back to an action.
        QVERIFY(EntryActions::actFromName(item.value(QStringLiteral("act")).toString()));
        QCOMPARE(item.value(QStringLiteral("danger")).toBool(),
                 item.value(QStringLiteral("text")).toString() == QStringLiteral("Удалить"));
    }
}

void TestFolder::modelRows() {
    // By name the rows are Docs (a folder, first), a.txt, b.mp4, c.jpg, putting b.mp4 at row 2.
    for (const char *name : {"b.mp4", "a.txt"})
        m_fixture.write(QLatin1Char('/') + QLatin1String(name), QByteArray(100, 'x'));
    m_fixture.write(QStringLiteral("/c.jpg"), QByteArray(200, 'x'));
    m_fixture.makeDir(QStringLiteral("/Docs"));
    auto page = loadedPage(QStringLiteral("/"));
    FolderEntryList *model = page->model();
    // Checks the model's consistency on each of its signals for the rest of the test and reports
    // through QtTest.
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);

    QCOMPARE(model->rowCount(), 4);
    const QModelIndex docs = model->index(0);
    QCOMPARE(docs.data(FolderEntryList::NameRole).toString(), QStringLiteral("Docs"));
    QVERIFY(docs.data(FolderEntryList::DirRole).toBool());
    const QModelIndex video = model->index(2);
    QCOMPARE(video.data(FolderEntryList::PathRole).toString(), QStringLiteral("/b.mp4"));
    QVERIFY(video.data(FolderEntryList::IsVideoRole).toBool());
    QCOMPARE(video.data(FolderEntryList::CaptionRole).toString(), fmtSize(100));
    // The subtitle starts with the same size text followed by " · ".
    QVERIFY(video.data(FolderEntryList::SubtitleRole).toString().startsWith(fmtSize(100) + " · "));
    QCOMPARE(video.data(FolderEntryList::EntryRole).toMap().value("name").toString(),
             QStringLiteral("b.mp4"));

    // A selection change reports the changed rows, by their selected role only.
    QSignalSpy changes(model, &QAbstractItemModel::dataChanged);
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    // One dataChanged, rows 2 to 2, naming only SelectedRole, and no reset.
    page->toggle(QStringLiteral("/b.mp4"));
    QCOMPARE(changes.size(), 1);
    QCOMPARE(changes.at(0).at(0).toModelIndex().row(), 2);
    QCOMPARE(changes.at(0).at(1).toModelIndex().row(), 2);
    QCOMPARE(changes.at(0).at(2).value<QList<int>>(), QList<int>{FolderEntryList::SelectedRole});
    QVERIFY(video.data(FolderEntryList::SelectedRole).toBool());
    page->selectAll();
    QCOMPARE(page->selectedCount(), 4);
    QVERIFY(model->index(0).data(FolderEntryList::SelectedRole).toBool());
    QCOMPARE(resets.size(), 0);

    // A new sort key moves the rows, no reset: selection kept, held indices follow their
    // entries.
    QSignalSpy moves(model, &QAbstractItemModel::layoutChanged);
    // The persistent index must move with b.mp4 when the rows are reordered.
    const QPersistentModelIndex held = model->index(2);
    page->setSort(FolderPage::ByDate);
    // By size Docs stays first as a folder, c.jpg (200 bytes) rises to row 1 and b.mp4 (100 bytes,
    // as a.txt) ends at row 3. Each setSort emits one layoutChanged and no reset.
    page->setSort(FolderPage::BySize);
    QCOMPARE(resets.size(), 0);
    QCOMPARE(moves.size(), 2);
    QCOMPARE(model->index(0).data(FolderEntryList::NameRole).toString(), QStringLiteral("Docs"));
    QVERIFY(model->index(3).data(FolderEntryList::SelectedRole).toBool());
    QCOMPARE(model->index(1).data(FolderEntryList::PathRole).toString(), QStringLiteral("/c.jpg"));
    QCOMPARE(held.row(), 3);
    QCOMPARE(held.data(FolderEntryList::PathRole).toString(), QStringLiteral("/b.mp4"));
    // rowOf finds the row by path and agrees with the persistent index.
    QCOMPARE(model->rowOf(QStringLiteral("/b.mp4")), 3);
}

void TestFolder::contextMenuSelection() {
    for (const char *name : {"a.txt", "b.txt", "c.txt", "d.txt"})
        m_fixture.write(QLatin1Char('/') + QLatin1String(name));
    auto page = loadedPage(QStringLiteral("/"));
    const QStringList three{"/a.txt", "/b.txt", "/c.txt"};

    // On an entry outside the selection: it alone, and dismissing clears it.
    for (const QString &p : three)
        page->toggle(p);
    QCOMPARE(page->selectionTitle(), QStringLiteral("Выбрано: 3"));
    // d.txt lies outside the selection, so the menu replaces the selection with it alone and
    // offers the single-file items, led by preview.
    QVariantList items = page->menuAt(QStringLiteral("/d.txt"));
    QCOMPARE(page->selected(), QSet<QString>{QStringLiteral("/d.txt")});
    QCOMPARE(textsOf(items).first(), QStringLiteral("Просмотр"));
    // An empty name means the menu was dismissed: the one-entry selection made for it is dropped
    // and selection mode ends.
    testsupport::run(page->closeMenu(QString()));
    QVERIFY(!page->selectionMode());

    // On one of three selected: all three stay, no single-entry items, dismissing keeps them.
    for (const QString &p : three)
        page->toggle(p);
    // b.txt is selected, so the menu targets all three and offers only the items for several
    // files.
    items = page->menuAt(QStringLiteral("/b.txt"));
    QCOMPARE(page->selectedCount(), 3);
    QCOMPARE(textsOf(items), (QStringList{"Скачать", "Переместить", "Копировать", "Удалить"}));
    testsupport::run(page->closeMenu(QString()));
    QCOMPARE(page->selectedCount(), 3);

    // A chosen item runs on the menu's targets: here a cancelled delete of all three.
    page->menuAt(QStringLiteral("/a.txt"));
    // "delete" is chosen from the menu on a.txt; the confirm message names all three files, so the
    // action took the menu's targets, not just the entry clicked. No confirm answer is scripted
    // here, and the selection stays.
    testsupport::run(page->closeMenu(QStringLiteral("delete")));
    QCOMPARE(m_ui->count("confirm"), 1);
    QCOMPARE(m_ui->last("confirm")->text("message"),
             FileActions::deleteQuestion({entry("a.txt"), entry("b.txt"), entry("c.txt")}));
    QCOMPARE(page->selectedCount(), 3);
}

// --- actions ---------------------------------------------------------------------------

void TestFolder::actResults_data() {
    // a.txt is always the one selected, in /Work beside b.txt and Dest. On success delete and move
    // take it out of the listing, a copy into Dest leaves the listing as it was, and rename to
    // z.txt replaces it; a cancelled action leaves the three names untouched.
    QTest::addColumn<QString>("act");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<QStringList>("after"); // the folder's names after a successful action
    const QStringList untouched{"Dest", "a.txt", "b.txt"};
    for (bool answered : {true, false}) {
        const char *suffix = answered ? "" : " cancelled";
        QTest::addRow("delete%s", suffix)
            << "delete" << answered << (answered ? QStringList{"Dest", "b.txt"} : untouched);
        QTest::addRow("move%s", suffix)
            << "move" << answered << (answered ? QStringList{"Dest", "b.txt"} : untouched);
        QTest::addRow("copy%s", suffix) << "copy" << answered << untouched;
        QTest::addRow("rename%s", suffix)
            << "rename" << answered
            << (answered ? QStringList{"Dest", "b.txt", "z.txt"} : untouched);
    }
}

void TestFolder::actResults() {
    QFETCH(QString, act);
    QFETCH(bool, answered);
    QFETCH(QStringList, after);
    m_fixture.write(QStringLiteral("/Work/a.txt"));
    m_fixture.write(QStringLiteral("/Work/b.txt"));
    m_fixture.makeDir(QStringLiteral("/Work/Dest"));
    // One scripted answer per kind of dialog: the confirm for delete, the folder picker for move
    // and copy (scripted only when answered), the name prompt for rename, where nullopt cancels.
    m_ui->confirmAnswers = {answered};
    if (answered)
        m_ui->answer(QStringLiteral("FolderPickerPageView"), QStringLiteral("/Work/Dest"));
    m_ui->promptAnswers = {answered ? std::optional<QString>(QStringLiteral("z.txt"))
                                    : std::nullopt};
    auto page = loadedPage(QStringLiteral("/Work"));
    page->toggle(QStringLiteral("/Work/a.txt"));
    // Cleared after the load so lists() counts only the reload after the action.
    m_fixture->clearRequests();

    testsupport::run(page->runAct(*EntryActions::actFromName(act), page->selectedEntries()));
    // Success clears the selection and reloads the folder once; a cancel keeps the selection and
    // sends no listing request.
    QCOMPARE(page->selectedCount(), answered ? 0 : 1);
    QCOMPARE(lists(QStringLiteral("/Work")), answered ? 1 : 0);
    QCOMPARE(namesOf(page->sorted()), after);
}

void TestFolder::downloadFilesThenFolderNote() {
    m_fixture.write(QStringLiteral("/a.txt"), "first");
    m_fixture.write(QStringLiteral("/b.txt"), "second");
    m_fixture.makeDir(QStringLiteral("/Docs"));
    auto page = loadedPage(QStringLiteral("/"));
    page->selectAll();
    // Each dialog stays open for a moment; never two at once.
    int open = 0;
    // The hook counts dialogs open at once and keeps each open 20 ms, so two running together
    // would push mostOpen to 2.
    int mostOpen = 0;
    m_ui->hooks[QStringLiteral("DownloadDialogView")] =
        [&open, &mostOpen](QVariantMap) -> QCoro::Task<QVariant> {
        mostOpen = std::max(mostOpen, ++open);
        co_await QCoro::sleepFor(20ms);
        --open;
        co_return true;
    };
    testsupport::run(page->runAct(FolderPage::Act::Download, page->selectedEntries()));
    // Only the two files get a dialog, in name order; the folder Docs is skipped and reported by
    // the message checked below.
    QCOMPARE(m_ui->count("DownloadDialogView"), 2);
    QCOMPARE(m_ui->requests.at(0).entryField("name"), QStringLiteral("a.txt"));
    QCOMPARE(m_ui->requests.at(1).entryField("name"), QStringLiteral("b.txt"));
    QCOMPARE(mostOpen, 1);
    QCOMPARE(m_snacks->texts().last(),
             QStringLiteral("Папки можно скачать архивом в веб-интерфейсе"));
    // Downloading is no change: the selection stays.
    QCOMPARE(page->selectedCount(), 3);
}

// --- loading and reloading -------------------------------------------------------------

void TestFolder::loadKeepsWhatItCan() {
    m_fixture.write(QStringLiteral("/a.txt"));
    m_fixture.write(QStringLiteral("/b.txt"));
    // With no setPath the page lists the root, as the names a.txt and b.txt below show; before any
    // load its status is Loading.
    FolderPage page;
    QCOMPARE(page.loadState()->status(), LoadState::Loading);
    testsupport::run(page.loadTask());
    QCOMPARE(page.loadState()->status(), LoadState::Ready);
    page.toggle(QStringLiteral("/a.txt"));
    page.toggle(QStringLiteral("/b.txt"));

    // A selected entry that is gone leaves the selection.
    QVERIFY(QFile::remove(m_fixture.driveRoot() + "/b.txt"));
    testsupport::run(page.loadTask());
    QCOMPARE(page.selectionTitle(), QStringLiteral("Выбрано: 1"));
    QCOMPARE(namesOf(page.sorted()), QStringList{"a.txt"});

    // A failed reload keeps the entries on screen and shows nothing.
    devserver::Fault broken;
    broken.method = "GET";
    broken.pathPrefix = QStringLiteral("/api/v1/files/list");
    broken.status = 500;
    broken.body = "{\"error\":\"Сбой сервера\",\"code\":\"error\"}";
    m_fixture->addFault(broken);
    m_snacks->clear();
    testsupport::run(page.loadTask());
    QCOMPARE(page.error(), QStringLiteral("Сбой сервера"));
    QCOMPARE(page.loadState()->status(), LoadState::Ready);
    QCOMPARE(namesOf(page.sorted()), QStringList{"a.txt"});
    QCOMPARE(page.selectedCount(), 1);
    // A failed reload over loaded entries stays Ready, keeps the selection and shows no message.
    QVERIFY(m_snacks->isEmpty());

    // Without anything loaded, the error is the body.
    FolderPage missing;
    // With nothing loaded the page turns Failed and error() holds the server's text for the
    // missing folder.
    missing.setPath(QStringLiteral("/Нет такой"));
    testsupport::run(missing.loadTask());
    QVERIFY(!missing.loaded());
    QCOMPARE(missing.loadState()->status(), LoadState::Failed);
    QCOMPARE(missing.error(), QStringLiteral("Папка не найдена"));

    // An empty folder.
    m_fixture.makeDir(QStringLiteral("/Пусто"));
    auto empty = loadedPage(QStringLiteral("/Пусто"));
    // A folder with no entries loads as Empty rather than Ready.
    QCOMPARE(empty->loadState()->status(), LoadState::Empty);
}

// A reload started by a finished upload is still on its way when a delete reloads the
// folder; its late answer, older than what is shown, must not put the entry back.
void TestFolder::lateOlderAnswerIsDropped() {
    m_fixture.write(QStringLiteral("/a.txt"));
    m_fixture.write(QStringLiteral("/b.txt"));
    auto page = loadedPage(QStringLiteral("/"));
    m_fixture->clearRequests();
    holdNextListingBody();

    // Started and left suspended: the server answers it before b.txt is removed, so its held-back
    // body still lists b.txt.
    QCoro::Task<> older = page->loadTask();
    QTRY_COMPARE(lists(QStringLiteral("/")), 1); // answered on the server, body held back
    QVERIFY(QFile::remove(m_fixture.driveRoot() + "/b.txt"));
    // The newer load finishes first and already shows b.txt gone.
    testsupport::run(page->loadTask());
    QCOMPARE(namesOf(page->sorted()), QStringList{"a.txt"});

    // Finishing the older load afterwards changes nothing, and no load is left marked busy.
    testsupport::run(std::move(older));
    QCOMPARE(namesOf(page->sorted()), QStringList{"a.txt"});
    QVERIFY(!page->loadState()->busy());
}

void TestFolder::listingReadAsItArrives_data() {
    QTest::addColumn<QString>("odd");  // a name beside the plain ones, or none
    QTest::addColumn<int>("requests"); // listings asked for

    // One request for plain names, read piece by piece as it arrives.
    QTest::newRow("plain names: one answer, read in pieces") << QString() << 1;
    // The server writes a control character as an escaped code, which the quick reader leaves
    // to QJsonDocument: the listing is asked for again and read whole.
    QTest::newRow("a name with a control character") << QStringLiteral("Кадр\x01 2.jpg") << 2;
}

// A folder the server sends in many pieces is read as they arrive, into the same entries as
// the whole text gives.
void TestFolder::listingReadAsItArrives() {
    QFETCH(QString, odd);
    QFETCH(int, requests);
    const QString folder = QStringLiteral("/Поток") + QString::number(requests);
    // 2500 files of 0 to 4 bytes with non-ASCII names and guillemets, enough for the listing to
    // come in several pieces.
    for (int i = 0; i < 2500; ++i)
        m_fixture.write(folder + QStringLiteral("/Снимок «%1» ёж.jpg").arg(i),
                        QByteArray(i % 5, 'x'));
    if (!odd.isEmpty()) m_fixture.write(folder + u'/' + odd, "odd");
    m_fixture->clearRequests();
    auto page = loadedPage(folder);
    // 1 for plain names; 2 when the control character makes the page ask again and read the whole
    // text.
    QCOMPARE(lists(folder), requests);

    // A second listing through the API, read whole, is the reference.
    const QList<Entry> whole = testsupport::run(m_fixture.session()->api()->list(folder));
    const QList<Entry> shown = *page->entries();
    QCOMPARE(shown.size(), whole.size());
    QCOMPARE(shown.size(), odd.isEmpty() ? 2500 : 2501);
    // Compared index by index, so entries() must keep the server's order, not a sorted one.
    for (qsizetype i = 0; i < whole.size(); ++i) {
        QCOMPARE(shown[i].name, whole[i].name);
        QCOMPARE(shown[i].path, whole[i].path);
        QCOMPARE(shown[i].size, whole[i].size);
        QCOMPARE(shown[i].mtime, whole[i].mtime);
        QCOMPARE(shown[i].mime, whole[i].mime);
        QCOMPARE(shown[i].thumb, whole[i].thumb);
    }
    if (!odd.isEmpty()) QVERIFY(namesOf(shown).contains(odd));
}

// A folder large enough to be read and sorted on worker threads: the same order, an older
// answer still dropped, and a page gone before its worker ends left alone.
void TestFolder::largeFolderOffThread() {
    const QString folder = QStringLiteral("/Много");
    // 1200 files of 0 to 36 bytes with long names, enough, per the comment above, to go to worker
    // threads.
    for (int i = 0; i < 1200; ++i)
        m_fixture.write(folder + QStringLiteral("/Документ с длинным именем %1.txt").arg(i),
                        QByteArray(i % 37, 'x'));
    auto page = loadedPage(folder);
    QCOMPARE(page->entries()->size(), 1200);
    // The order worked out off the thread must match the same sort done directly.
    QCOMPARE(namesOf(page->sorted()), namesOf(sortedEntries(*page->entries(), "name")));

    // Another order of a large folder is worked out on the worker; of two chosen in a row,
    // the later one is what stays.
    const QStringList bySize = namesOf(sortedEntries(*page->entries(), "size"));
    QVERIFY(bySize != namesOf(page->sorted()));
    page->setSort(FolderPage::ByDate);
    page->setSort(FolderPage::BySize);
    QCOMPARE(page->sort(), FolderPage::BySize);
    // Polled, since the sort comes back from the worker later.
    QTRY_COMPARE(namesOf(page->sorted()), bySize);
    // Waiting for every worker and delivering their results makes sure the ByDate sort, started
    // first, has also come back; the order still being by size shows its result was dropped.
    QVERIFY(offThreadPool()->waitForDone(10000));
    settle();
    QCOMPARE(namesOf(page->sorted()), bySize);
    page->setSort(FolderPage::ByName);
    QTRY_COMPARE(namesOf(page->sorted()), namesOf(sortedEntries(*page->entries(), "name")));

    m_fixture->clearRequests();
    holdNextListingBody();
    QCoro::Task<> older = page->loadTask();
    // As in lateOlderAnswerIsDropped, on a folder read on the worker: the older listing still
    // holds document 7.
    QTRY_COMPARE(lists(folder), 1);
    QVERIFY(QFile::remove(m_fixture.driveRoot() + folder +
                          QStringLiteral("/Документ с длинным именем 7.txt")));
    testsupport::run(page->loadTask());
    // 1199 after one removal; the older answer must not bring it back.
    QCOMPARE(page->sorted().size(), 1199);
    testsupport::run(std::move(older));
    QCOMPARE(page->sorted().size(), 1199);
    QVERIFY(!page->loadState()->busy());

    // The worker thread is held, so it cannot end before the page is gone.
    QSemaphore held;
    // Blocks on the semaphore until release(), keeping a pool thread busy while the doomed page is
    // destroyed.
    offThreadPool()->start([&held] { held.acquire(); });
    auto doomed = std::make_unique<FolderPage>();
    doomed->setPath(folder);
    QCoro::Task<> loading = doomed->loadTask();
    // Three listings of this folder since the clear: the older and newer loads above, and this
    // one.
    QTRY_COMPARE(lists(folder), 3);
    // The page is destroyed with its load in flight; the load must then still run to its end.
    doomed.reset();
    held.release();
    testsupport::run(std::move(loading));
    QVERIFY(offThreadPool()->waitForDone(10000));
}

void TestFolder::uploadBurstReloadsOnce() {
    m_fixture.makeDir(QStringLiteral("/Docs"));
    m_fixture.makeDir(QStringLiteral("/Other"));
    auto page = loadedPage(QStringLiteral("/Docs"));
    QTemporaryDir local;
    auto enqueue = [&local](const QString &name, const QString &dir) {
        const QString file = local.filePath(name);
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly) || f.write("data") != 4) qFatal("cannot write");
        f.close();
        UploadManager::instance()->enqueue(file, name, dir, 4, QFileInfo(file).lastModified());
    };
    QSignalSpy done(UploadManager::instance(), &UploadManager::completed);

    // An upload into /Other finishes without the /Docs page scheduling a reload, so nothing is
    // held.
    enqueue(QStringLiteral("elsewhere.txt"), QStringLiteral("/Other"));
    QTRY_COMPARE(done.size(), 1);
    settle();
    QVERIFY(m_waits.heldDurations().isEmpty());

    // Five uploads into the shown folder; each completion restarts the same reload delay, so five
    // holds are recorded, yet one listing follows their release.
    for (int i = 1; i <= 5; ++i)
        enqueue(QStringLiteral("f%1.txt").arg(i), QStringLiteral("/Docs"));
    QTRY_COMPARE(done.size(), 6);
    // Every completion restarts the same delay; nothing is loaded while it runs.
    QCOMPARE(m_waits.heldDurations(), QList<int>(5, FolderPage::kReloadDelayMs));
    // Cleared before the release so lists() counts only the reload it lets through.
    m_fixture->clearRequests();
    m_waits.release();
    QTRY_COMPARE(m_waits.held(), 0);
    QTRY_COMPARE(page->sorted().size(), 5);
    settle();
    QCOMPARE(lists(QStringLiteral("/Docs")), 1);
}

// The page shows /Docs, so a completion matches when remoteDir joined with the name's own folder
// part is /Docs: "/" with "Docs/a.txt" matches; "/Docs/Sub" and "/" with a plain name do not, and
// "/Docs2" must not pass for /Docs by its prefix.
void TestFolder::completionMatching_data() {
    QTest::addColumn<QString>("remoteDir");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("reloads");
    QTest::newRow("into the folder") << "/Docs"
                                     << "a.txt" << true;
    QTest::newRow("name with the folder in it") << "/"
                                                << "Docs/a.txt" << true;
    QTest::newRow("into a subfolder") << "/Docs/Sub"
                                      << "a.txt" << false;
    QTest::newRow("into the parent") << "/"
                                     << "a.txt" << false;
    QTest::newRow("a folder with the same start") << "/Docs2"
                                                  << "a.txt" << false;
}

void TestFolder::completionMatching() {
    QFETCH(QString, remoteDir);
    QFETCH(QString, name);
    QFETCH(bool, reloads);
    m_fixture.makeDir(QStringLiteral("/Docs"));
    auto page = loadedPage(QStringLiteral("/Docs"));
    // A finished task made by hand; emitting completed directly exercises only the matching, with
    // no upload.
    auto task = std::make_shared<UploadTask>();
    task->remoteDir = remoteDir;
    task->name = name;
    task->state = UploadState::done;
    m_fixture->clearRequests();
    emit UploadManager::instance()->completed(task);
    // Without a pending reload nothing can load later.
    QCOMPARE(m_waits.heldDurations().size(), reloads ? 1 : 0);
    m_waits.release();
    QTRY_COMPARE(lists(QStringLiteral("/Docs")), reloads ? 1 : 0);
}

void TestFolder::pendingReloadDiesWithPage() {
    m_fixture.makeDir(QStringLiteral("/Docs"));
    auto page = loadedPage(QStringLiteral("/Docs"));
    // Starts one held reload delay.
    page->scheduleReload();
    QCOMPARE(m_waits.held(), 1);
    // The page dies with the delay still held; releasing it afterwards must not list the folder.
    page.reset();
    m_fixture->clearRequests();
    m_waits.release();
    QTRY_COMPARE(m_waits.held(), 0);
    settle();
    QCOMPARE(lists(QStringLiteral("/Docs")), 0);
}

// --- opening ---------------------------------------------------------------------------

void TestFolder::openEntry_data() {
    // media lists the image and video siblings in sibling order, skipping Docs and doc.pdf, and
    // index is the opened one's place in it. An image not among the siblings is put first, at
    // index 0.
    QTest::addColumn<QString>("opened");
    QTest::addColumn<bool>("inSiblings");
    QTest::addColumn<QString>("request"); // the kind of dialog or screen asked for
    QTest::addColumn<QStringList>("media");
    QTest::addColumn<int>("index");
    QTest::newRow("image") << "c.png" << true << "ViewerPageView"
                           << QStringList{"b.jpg", "a.mp4", "c.png"} << 2;
    QTest::newRow("video") << "a.mp4" << true << "ViewerPageView"
                           << QStringList{"b.jpg", "a.mp4", "c.png"} << 1;
    QTest::newRow("image not among siblings")
        << "new.gif" << false << "ViewerPageView"
        << QStringList{"new.gif", "b.jpg", "a.mp4", "c.png"} << 0;
    QTest::newRow("folder") << "Docs" << true << "FolderPageView" << QStringList() << 0;
    QTest::newRow("other file") << "doc.pdf" << true << "DownloadDialogView" << QStringList() << 0;
}

void TestFolder::openEntry() {
    QFETCH(QString, opened);
    QFETCH(bool, inSiblings);
    QFETCH(QString, request);
    QFETCH(QStringList, media);
    QFETCH(int, index);
    const QList<Entry> siblings{
        entry("Docs", true),
        entry("b.jpg", false, 1, {}, "image/jpeg"),
        entry("doc.pdf", false, 1, {}, "application/pdf"),
        entry("a.mp4", false, 1, {}, "video/mp4"),
        entry("c.png", false, 1, {}, "image/png"),
    };
    // Falls back to new.gif, a name no sibling has, when opened names none of them; the QVERIFY
    // keeps the row's inSiblings in step with that.
    Entry target = entry("new.gif", false, 1, {}, "image/gif");
    for (const Entry &e : siblings)
        if (e.name == opened) target = e;
    QVERIFY(inSiblings == (target.name != QStringLiteral("new.gif")));
    // The viewer is answered true; changed is expected only for rows that open the viewer.
    m_ui->answer(QStringLiteral("ViewerPageView"), true);

    QObject context;
    const bool changed = testsupport::run(EntryActions::openEntry(&context, target, siblings));
    QCOMPARE(m_ui->requests.size(), 1);
    const ScriptedInteraction::Request &r = m_ui->requests.first();
    QCOMPARE(r.view, request);
    QCOMPARE(changed, request == QStringLiteral("ViewerPageView"));
    if (request == QStringLiteral("ViewerPageView")) {
        QCOMPARE(r.entryNames(), media);
        QCOMPARE(r.value("initialIndex").toInt(), index);
    } else if (request == QStringLiteral("FolderPageView")) {
        QCOMPARE(r.text("path"), QStringLiteral("/Docs"));
    } else {
        QCOMPARE(r.entryField("name"), opened);
    }
}

void TestFolder::viewerDeletionReloads() {
    // By size, larger first: notes.txt (5 bytes), b.jpg (3), a.png (2). sorted().at(2) is a.png,
    // so the viewer gets b.jpg and a.png in shown order with index 1.
    m_fixture.write(QStringLiteral("/a.png"), "12");
    m_fixture.write(QStringLiteral("/b.jpg"), "123");
    m_fixture.write(QStringLiteral("/notes.txt"), "12345");
    auto page = loadedPage(QStringLiteral("/"));
    page->setSort(FolderPage::BySize);
    m_fixture->clearRequests();
    // The two viewer answers are used in turn: true for the first opening, false for the second.
    m_ui->answer(QStringLiteral("ViewerPageView"), true);
    m_ui->answer(QStringLiteral("ViewerPageView"), false);
    // The viewer pages through the media in the order shown, and a deletion in it reloads.
    testsupport::run(page->openTask(page->sorted().at(2)));
    QCOMPARE(m_ui->last("ViewerPageView")->entryNames(), (QStringList{"b.jpg", "a.png"}));
    QCOMPARE(m_ui->last("ViewerPageView")->value("initialIndex").toInt(), 1);
    // The first viewer answered true, so one listing followed; the second, on b.jpg, answered
    // false and adds none.
    QCOMPARE(lists(QStringLiteral("/")), 1);
    testsupport::run(page->openTask(page->sorted().at(1)));
    QCOMPARE(lists(QStringLiteral("/")), 1);
}

void TestFolder::addSheet_data() {
    QTest::addColumn<FolderPage::Add>("choice");
    QTest::addColumn<QString>("folderName"); // prompt answer; "" cancels
    QTest::addColumn<bool>("brokenPicker");
    QTest::addColumn<int>("reloads");
    QTest::addColumn<QString>("error");
    // A named new folder reloads once and shows it; an empty name cancels with no reload; the
    // broken picker reloads nothing and shows its error.
    QTest::newRow("new folder") << FolderPage::NewFolder << "Отчёты" << false << 1 << "";
    QTest::newRow("new folder cancelled") << FolderPage::NewFolder << "" << false << 0 << "";
    QTest::newRow("files, dialog fails")
        << FolderPage::UploadFiles << "" << true << 0 << "Диалог выбора файлов недоступен";
}

void TestFolder::addSheet() {
    QFETCH(FolderPage::Add, choice);
    QFETCH(QString, folderName);
    QFETCH(bool, brokenPicker);
    QFETCH(int, reloads);
    QFETCH(QString, error);
    // The broken picker replaces the scripted interaction before the page is made.
    if (brokenPicker) m_ui = std::make_unique<BrokenPicker>();
    // An empty name scripts no prompt answer, which cancels.
    if (!folderName.isEmpty()) m_ui->promptAnswers = {folderName};
    auto page = loadedPage(QStringLiteral("/"));
    m_fixture->clearRequests();
    m_snacks->clear();

    // reported() shows a thrown error as an error message; the broken picker's message has to be
    // the only one.
    testsupport::run(reported(page->addMenuTask(choice)));
    QCOMPARE(lists(QStringLiteral("/")), reloads);
    // The drive was emptied in init(), so after a reload the new folder is its only entry.
    if (reloads) QCOMPARE(namesOf(page->sorted()), QStringList{folderName});
    QStringList errors;
    for (const auto &[text, isError] : m_snacks->shown())
        if (isError) errors.append(text);
    QCOMPARE(errors, error.isEmpty() ? QStringList() : QStringList{error});
    // Each choice asks only for its own dialog.
    QCOMPARE(m_ui->count("pickFiles"), choice == FolderPage::UploadFiles ? 1 : 0);
    QCOMPARE(m_ui->count("prompt"), choice == FolderPage::NewFolder ? 1 : 0);
}

// --- preferences, keys, drops ----------------------------------------------------------

void TestFolder::preferencesStored() {
    // init() stored grid on and name order, so a new page starts from them.
    FolderPage first;
    QVERIFY(first.grid());
    QCOMPARE(first.sort(), FolderPage::ByName);
    first.setGrid(false);
    first.setSort(FolderPage::ByDate);
    // The setters write straight to the preferences: grid off and "date".
    QCOMPARE(m_fixture.session()->prefs()->getBool(QStringLiteral("view.grid"), true), false);
    QCOMPARE(m_fixture.session()->prefs()->getString(QStringLiteral("view.sort"), {}),
             QStringLiteral("date"));
    // Every page made later starts from them.
    FolderPage second;
    QVERIFY(!second.grid());
    QCOMPARE(second.sort(), FolderPage::ByDate);
    // A key this version does not know shows the default order.
    m_fixture.session()->prefs()->setString(QStringLiteral("view.sort"), QStringLiteral("colour"));
    QCOMPARE(FolderPage().sort(), FolderPage::ByName);
}

// effects lists what was observed after the key, in this order: each dialog asked for ("confirm"
// with its message, "prompt" with its initial text, the folder screen with its path, the download
// dialog with the file name), then "selected N" when the selection count changed, "list" when the
// root was listed again and "pop" when the page asked to go up. current is the focused entry's
// path, empty for none.
void TestFolder::keys_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("root");
    QTest::addColumn<QStringList>("selected");
    QTest::addColumn<QString>("current");
    QTest::addColumn<bool>("handled");
    QTest::addColumn<QStringList>("effects");
    const int none = Qt::NoModifier;
    const QString del = QStringLiteral("confirm ");
    QTest::newRow("Enter opens a folder") << int(Qt::Key_Return) << none << false << QStringList()
                                          << "/Docs" << true << QStringList{"FolderPageView /Docs"};
    QTest::newRow("keypad Enter opens a file")
        << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << false << QStringList() << "/b.txt"
        << true << QStringList{"DownloadDialogView b.txt"};
    QTest::newRow("Enter without a current entry")
        << int(Qt::Key_Return) << none << false << QStringList() << "" << false << QStringList();
    QTest::newRow("Delete deletes the selection")
        << int(Qt::Key_Delete) << none << false << QStringList{"/b.txt", "/c.txt"} << "/Docs"
        << true << QStringList{del + FileActions::deleteQuestion({entry("b.txt"), entry("c.txt")})};
    QTest::newRow("Delete takes the current entry without a selection")
        << int(Qt::Key_Delete) << none << false << QStringList() << "/c.txt" << true
        << QStringList{del + FileActions::deleteQuestion({entry("c.txt")})};
    // One selected entry wins over the current entry for rename.
    QTest::newRow("F2 renames the one selected")
        << int(Qt::Key_F2) << none << false << QStringList{"/b.txt"} << "/c.txt" << true
        << QStringList{"prompt b.txt"};
    QTest::newRow("F2 renames the current entry")
        << int(Qt::Key_F2) << none << false << QStringList() << "/c.txt" << true
        << QStringList{"prompt c.txt"};
    // With two selected F2 is not handled: there is no single entry to rename.
    QTest::newRow("F2 with two selected")
        << int(Qt::Key_F2) << none << false << QStringList{"/b.txt", "/c.txt"} << "/c.txt" << false
        << QStringList();
    QTest::newRow("Ctrl+A selects all") << int(Qt::Key_A) << int(Qt::ControlModifier) << false
                                        << QStringList() << "" << true << QStringList{"selected 3"};
    QTest::newRow("plain A") << int(Qt::Key_A) << none << false << QStringList() << "" << false
                             << QStringList();
    QTest::newRow("F5 reloads") << int(Qt::Key_F5) << none << false << QStringList() << "" << true
                                << QStringList{"list"};
    QTest::newRow("Backspace goes up") << int(Qt::Key_Backspace) << none << false << QStringList()
                                       << "" << true << QStringList{"pop"};
    QTest::newRow("Alt+Up goes up") << int(Qt::Key_Up) << int(Qt::AltModifier) << false
                                    << QStringList() << "" << true << QStringList{"pop"};
    // Up without Alt is left to the view.
    QTest::newRow("plain Up is the view's")
        << int(Qt::Key_Up) << none << false << QStringList() << "" << false << QStringList();
    QTest::newRow("Backspace on the root page")
        << int(Qt::Key_Backspace) << none << true << QStringList() << "" << false << QStringList();
    QTest::newRow("Escape leaves selection mode")
        << int(Qt::Key_Escape) << none << false << QStringList{"/b.txt"} << "" << true
        << QStringList{"selected 0"};
    QTest::newRow("Escape without a selection")
        << int(Qt::Key_Escape) << none << false << QStringList() << "" << false << QStringList();
}

void TestFolder::keys() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, root);
    QFETCH(QStringList, selected);
    QFETCH(QString, current);
    QFETCH(bool, handled);
    QFETCH(QStringList, effects);
    m_fixture.makeDir(QStringLiteral("/Docs"));
    m_fixture.write(QStringLiteral("/b.txt"));
    m_fixture.write(QStringLiteral("/c.txt"));
    auto page = loadedPage(QStringLiteral("/"));
    // Set after loading, overriding the true that loadedPage gave "/": rows with false let the
    // root folder's page go up.
    page->setRoot(root);
    for (const QString &p : selected)
        page->toggle(p);
    m_fixture->clearRequests();
    QSignalSpy pops(Navigator::instance(), &Navigator::popRequested);
    QSignalSpy changes(page.get(), &FolderPage::changed);

    QCOMPARE(page->handleKey(key, modifiers, current), handled);
    const auto observed = [&] {
        QStringList seen;
        for (const ScriptedInteraction::Request &r : m_ui->requests) {
            if (r.view == QStringLiteral("confirm")) seen.append(r.view + ' ' + r.text("message"));
            if (r.view == QStringLiteral("prompt")) seen.append(r.view + ' ' + r.text("initial"));
            if (r.view == QStringLiteral("FolderPageView"))
                seen.append(r.view + ' ' + r.text("path"));
            if (r.view == QStringLiteral("DownloadDialogView"))
                seen.append(r.view + ' ' + r.entryField("name"));
        }
        // Reported only if changed was emitted and the count differs from what the row selected.
        if (!changes.isEmpty() && page->selectedCount() != selected.size())
            seen.append(QStringLiteral("selected %1").arg(page->selectedCount()));
        if (lists(QStringLiteral("/")) > 0) seen.append(QStringLiteral("list"));
        if (!pops.isEmpty()) seen.append(QStringLiteral("pop"));
        return seen;
    };
    // QTRY waits for effects that come later; settle() then lets stray work run so the second
    // compare catches any extra effect.
    QTRY_COMPARE(observed(), effects);
    settle();
    QCOMPARE(observed(), effects);
}

void TestFolder::droppedFilesQueued() {
    m_fixture.makeDir(QStringLiteral("/Docs"));
    auto page = loadedPage(QStringLiteral("/Docs"));
    QTemporaryDir local;
    const QString file = local.filePath(QStringLiteral("перетащен.txt"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("dropped");
    f.close();
    const QUrl web(QStringLiteral("http://127.0.0.1:1/x.txt"));

    // A web URL alone cannot be dropped; with a local file beside it the drop is taken, and drop()
    // returns 1 for the one local file queued.
    QVERIFY(!page->canDrop({web}));
    QVERIFY(page->canDrop({web, QUrl::fromLocalFile(file)}));
    QCOMPARE(page->drop({web, QUrl::fromLocalFile(file)}), 1);
    // The newest task is the dropped file, aimed at the page's folder.
    const UploadTaskPtr task = UploadManager::instance()->tasks().constLast();
    QCOMPARE(task->name, QStringLiteral("перетащен.txt"));
    QCOMPARE(task->remoteDir, QStringLiteral("/Docs"));
    QTRY_COMPARE(task->state, UploadState::done);
    // Its completion reloads the page that received the drop.
    QTRY_COMPARE(m_waits.heldDurations().size(), 1);
}

void TestFolder::droppedFolderUploaded() {
    m_fixture.makeDir(QStringLiteral("/Docs"));
    auto page = loadedPage(QStringLiteral("/Docs"));
    QTemporaryDir local;
    // A local folder holding an empty subfolder and one file.
    QVERIFY(QDir().mkpath(local.filePath(QStringLiteral("Папка/Пустая"))));
    QFile f(local.filePath(QStringLiteral("Папка/внутри.txt")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("inside");
    f.close();

    const int before = UploadManager::instance()->taskCount();
    // The dropped folder counts as one item.
    QCOMPARE(page->drop({QUrl::fromLocalFile(local.filePath(QStringLiteral("Папка")))}), 1);
    // The folder shows up on the page as it is made, before its file arrives.
    QTRY_VERIFY(QFileInfo(m_fixture.driveRoot() + QStringLiteral("/Docs/Папка/Пустая")).isDir());
    // A reload of the page is held once the folder is made.
    QTRY_VERIFY(!m_waits.heldDurations().isEmpty());
    // One new upload task, for the file inside, aimed at /Docs/Папка.
    QTRY_COMPARE(UploadManager::instance()->taskCount(), before + 1);
    const UploadTaskPtr task = UploadManager::instance()->tasks().constLast();
    QCOMPARE(task->remoteDir, QStringLiteral("/Docs/Папка"));
    QTRY_COMPARE(task->state, UploadState::done);
}

QTEST_MAIN(TestFolder)
#include "test_folder.moc"
