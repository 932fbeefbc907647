// File actions with scripted dialogs against the in-process reference server: the texts
// asked and shown, the requests sent, and the answers.
#include "apiclient.h"
#include "appsession.h"
#include "coro.h"
#include "entries/fileactions.h"
#include "installedsession.h"
#include "messagebar.h"
#include "offthread.h"
#include "scriptedinteraction.h"
#include "signedin.h"
#include "uploadmanager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using FileActions::Mode;

namespace {

const QString kEnding = QStringLiteral(" попадёт в корзину. Оттуда его можно восстановить.");
const QString kNotFound = QStringLiteral("Файл не найден");

// Only path, name and dir are filled in. The name is whatever follows the last slash, so
// "/Папка/d.txt" gives "d.txt", and a path with no slash (lastIndexOf gives -1, mid(0)) gives the
// whole path.
Entry entryAt(const QString &path, bool dir = false) {
    Entry e;
    e.path = path;
    e.name = path.mid(path.lastIndexOf(u'/') + 1);
    e.dir = dir;
    return e;
}

// The dir flag is taken from the name: a path without a dot counts as a folder. So "/Папка" and
// "/" are folders, while "/a.txt" and "/нет.txt" are files.
QList<Entry> entriesAt(const QStringList &paths) {
    QList<Entry> out;
    for (const QString &p : paths)
        out.append(entryAt(p, !p.contains(u'.')));
    return out;
}

// Reads the whole settings object through the admin client, changes only the sharing flag and
// saves it back, so the other settings keep their values. The save waits for the read.
QCoro::Task<> setSharing(std::shared_ptr<ApiClient> admin, bool on) {
    ServerSettings settings = co_await admin->adminSettings();
    settings.sharing = on;
    co_await admin->adminSaveSettings(settings);
}

} // namespace

// Every row runs against the same drive tree, rebuilt in init: a.txt, b.txt and c.txt at the root,
// and Папка holding d.txt, e.txt and the empty folder Вложенная.
class TestFileActions : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void deleteQuestion_data();
    void deleteQuestion();
    void deleteEntries_data();
    void deleteEntries();
    void nothingSent_data();
    void nothingSent();
    void moveOrCopy_data();
    void moveOrCopy();
    void renameEntry_data();
    void renameEntry();
    void createFolder_data();
    void createFolder();
    void pickAndUpload_data();
    void pickAndUpload();
    void signOutWhileQueueing();
    void showShareDialog_data();
    void showShareDialog();

private:
    // Only requests under /api/v1/files are counted here, so /api/v1/me calls from refreshes don't
    // break the one-request-per-action checks.
    QList<devserver::RecordedRequest> fileRequests() const {
        return m_fixture.requestsUnder({}, QStringLiteral("/api/v1/files"));
    }
    // The number of /api/v1/me requests is the sign, used by checkRefreshed, that a session
    // refresh took place.
    int meRequests() const { return m_fixture.count({}, QStringLiteral("/api/v1/me")); }
    // Looks in the server's drive folder on disk, so the check sends no API request of its own.
    bool onServer(const QString &path) const {
        return QFileInfo::exists(m_fixture.driveRoot() + path);
    }
    // A refresh of our own; one started by the action was sent before it.
    void checkRefreshed(bool expected) {
        testsupport::run(m_fixture.session()->refresh());
        // Our refresh adds one /me request, so a count of 2 means the action refreshed too and 1
        // means it did not. This relies on init clearing the recorded requests.
        QTRY_COMPARE(meRequests(), expected ? 2 : 1);
    }

    // The local folder outlives the rows, so files written by one pickAndUpload row are still
    // there in the next; each row truncates and rewrites them.
    QTemporaryDir m_local;
    testsupport::SignedIn m_fixture;
    // Recreated in init so marked() holds only the current row's texts; the expected rows mark
    // error messages with a leading "!".
    std::unique_ptr<testsupport::MessageBar> m_snacks;
    // Answers are preloaded per test (confirmAnswers, promptAnswers, fileAnswers, or answer()
    // keyed by view name), and the requested dialogs are inspected afterwards.
    std::unique_ptr<ScriptedInteraction> m_ui;
};

void TestFileActions::initTestCase() {
    // The server and session start once for the whole case; every test assumes the session has an
    // API client.
    QVERIFY(m_fixture.start());
    QVERIFY(m_fixture.session()->api());
}

void TestFileActions::init() {
    // Each row starts from the same emptied drive, so renames, moves and deletes in one row don't
    // affect the next.
    QVERIFY(m_fixture.emptyDrive());
    m_fixture.makeDir(QStringLiteral("/Папка/Вложенная"));
    for (const char *name : {"a.txt", "b.txt", "c.txt", "Папка/d.txt", "Папка/e.txt"})
        m_fixture.write(u'/' + QString::fromUtf8(name), "data");
    // Requests are cleared after the tree is built, so the counts in each test start from zero.
    m_fixture->clearRequests();
    m_snacks = std::make_unique<testsupport::MessageBar>();
    m_ui = std::make_unique<ScriptedInteraction>();
}

void TestFileActions::cleanup() {
    // UploadManager is a shared instance, so tasks queued in one row must be dropped. The client
    // is set again after the reset, and the wait for zero running uploads keeps one row's uploads
    // out of the next.
    UploadManager::instance()->reset();
    UploadManager::instance()->setClient(m_fixture.session()->api());
    QTRY_COMPARE(UploadManager::instance()->runningCount(), 0);
}

void TestFileActions::cleanupTestCase() {
    // The scripted interaction is released before the server fixture is torn down.
    m_ui.reset();
    m_fixture.tearDown();
}

// A single entry is named in guillemets; several are counted, and the noun form depends on the
// number: 3, 11 and 21 each take a different ending, with 11 following the teen form rather than
// its last digit.
void TestFileActions::deleteQuestion_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("question");
    QTest::newRow("one") << 1 << QStringLiteral("«отчёт 1.pdf»") + kEnding;
    QTest::newRow("three") << 3 << QStringLiteral("3 объекта") + kEnding;
    QTest::newRow("eleven") << 11 << QStringLiteral("11 объектов") + kEnding;
    QTest::newRow("twenty-one") << 21 << QStringLiteral("21 объект") + kEnding;
}

void TestFileActions::deleteQuestion() {
    QFETCH(int, count);
    QFETCH(QString, question);
    QList<Entry> entries;
    for (int i = 1; i <= count; ++i)
        entries.append(entryAt(QStringLiteral("/отчёт %1.pdf").arg(i)));
    QCOMPARE(FileActions::deleteQuestion(entries), question);
}

// Snacks: what was done, the first per-item error, or both in one error bar; the session
// refreshes.
void TestFileActions::deleteEntries_data() {
    // The columns are the paths to delete, the expected snack texts and the action's changed
    // result.
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<bool>("changed");
    QTest::newRow("one") << QStringList{"/a.txt"} << QStringList{"Перемещено в корзину"} << true;
    QTest::newRow("three") << QStringList{"/a.txt", "/b.txt", "/Папка"}
                           << QStringList{"В корзину: 3"} << true;
    // Two items succeed and one fails, so the success count and the first error share one error
    // snack, and the action still reports a change.
    QTest::newRow("one missing") << QStringList{"/a.txt", "/нет.txt", "/b.txt"}
                                 << QStringList{"!В корзину: 2. Не удалось: 1 — " + kNotFound}
                                 << true;
    // A missing file and the root: only the first error text is shown, and the action reports no
    // change.
    QTest::newRow("all failing") << QStringList{"/нет.txt", "/"} << QStringList{"!" + kNotFound}
                                 << false;
}

void TestFileActions::deleteEntries() {
    QFETCH(QStringList, paths);
    QFETCH(QStringList, shown);
    QFETCH(bool, changed);
    // The confirm dialog is answered yes before the action runs, so every row reaches the server.
    m_ui->confirmAnswers = {true};
    QCOMPARE(testsupport::run(FileActions::deleteEntries(entriesAt(paths))), changed);

    const auto *confirm = m_ui->last(QStringLiteral("confirm"));
    QVERIFY(confirm);
    QCOMPARE(confirm->text("title"), QStringLiteral("Удалить в корзину?"));
    // The dialog message must equal deleteQuestion for the same entries, which ties the dialog to
    // the function checked above.
    QCOMPARE(confirm->text("message"), FileActions::deleteQuestion(entriesAt(paths)));
    QCOMPARE(confirm->text("confirmLabel"), QStringLiteral("Удалить"));
    QVERIFY(confirm->value("danger").toBool());
    QCOMPARE(m_snacks->marked(), shown);

    const auto sent = fileRequests();
    // All paths go in a single request whose JSON "paths" array keeps the given order, including
    // paths that fail.
    QCOMPARE(sent.size(), 1);
    QCOMPARE(QJsonDocument::fromJson(sent.first().body).object().value("paths").toArray(),
             QJsonArray::fromStringList(paths));
    // a.txt must be gone whenever a change is reported; in "all failing" a.txt was not selected
    // and stays.
    QVERIFY(!onServer(QStringLiteral("/a.txt")) || !changed);
    // Every row expects the action to refresh, including "all failing", where nothing changed.
    checkRefreshed(true);
}

// Declining, cancelling or having no client sends nothing and answers no change.
void TestFileActions::nothingSent_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("signedIn");
    // Each of the four actions gets a cancelled row and a no-client row, named by formatting the
    // action into the row name.
    for (const char *action : {"delete", "move", "rename", "create"}) {
        QTest::addRow("%s, cancelled", action) << QString::fromLatin1(action) << true;
        QTest::addRow("%s, no client", action) << QString::fromLatin1(action) << false;
    }
    QTest::newRow("delete, nothing selected") << QStringLiteral("delete none") << true;
    QTest::newRow("rename, same name") << QStringLiteral("rename same") << true;
}

// In signed-in rows no answers are scripted, so the action's dialog ends cancelled. In no-client
// rows every dialog is answered yes, so only the missing client can stop the action.
void TestFileActions::nothingSent() {
    QFETCH(QString, action);
    QFETCH(bool, signedIn);
    // The guard is built in every row but installed only for no-client rows; restore comes before
    // the checks so a failing QVERIFY cannot leave the session signed out.
    testsupport::SignedOutSession signedOut;
    if (!signedIn) {
        signedOut.install();
        m_ui->confirmAnswers = {true};
        m_ui->answer(QStringLiteral("FolderPickerPageView"), QStringLiteral("/Папка"));
        m_ui->promptAnswers = {QStringLiteral("Новое")};
    }
    // Starts true, so an action key that matches no branch fails the !changed check.
    bool changed = true;
    if (action == "delete")
        changed = testsupport::run(FileActions::deleteEntries({entryAt("/a.txt")}));
    else if (action == "delete none")
        changed = testsupport::run(FileActions::deleteEntries({}));
    else if (action == "move")
        changed = testsupport::run(FileActions::moveOrCopy({entryAt("/a.txt")}, "/", Mode::Move));
    else if (action == "rename")
        changed = testsupport::run(FileActions::renameEntry(entryAt("/a.txt")));
    else if (action == "create")
        changed = testsupport::run(FileActions::createFolder("/"));
    else if (action == "rename same") {
        // After trimming, the answer equals the current name "a.txt", so the rename sends nothing.
        m_ui->promptAnswers = {QStringLiteral("  a.txt ")};
        changed = testsupport::run(FileActions::renameEntry(entryAt("/a.txt")));
    }
    signedOut.restore();
    QVERIFY(!changed);
    QVERIFY(m_fixture->requests().isEmpty());
    QVERIFY(m_snacks->isEmpty());
    // Each row shows exactly one dialog, even without a client, so the dialog comes before the
    // client check; only an empty delete selection returns before any dialog.
    QCOMPARE(m_ui->requests.size(), action == "delete none" ? 0 : 1);
}

void TestFileActions::moveOrCopy_data() {
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("copy");
    QTest::addColumn<QStringList>("excluded");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<bool>("refreshed"); // a copy the server answered
    // Only the selected folder Вложенная is excluded in the picker, not the files; the root is
    // named "Мой диск" in the snack, and no refresh follows.
    QTest::newRow("move three to the root")
        << QStringList{"/Папка/d.txt", "/Папка/Вложенная", "/Папка/e.txt"} << "/Папка"
        << "/" << false << QStringList{"/Папка/Вложенная"}
        << QStringList{"Перемещено: 3 → Мой диск"} << true << false;
    // Only files are selected, so nothing is excluded; this copy is expected to trigger a refresh.
    QTest::newRow("copy two") << QStringList{"/a.txt", "/b.txt"} << "/"
                              << "/Папка" << true << QStringList()
                              << QStringList{"Скопировано: 2 → Папка"} << true << true;
    // Partial failure: one item moved and one error in the same error snack; the target is named
    // by its last segment.
    QTest::newRow("move, one missing")
        << QStringList{"/нет.txt", "/a.txt"} << "/"
        << "/Папка/Вложенная" << false << QStringList()
        << QStringList{"!Перемещено: 1 → Вложенная. Не удалось: 1 — " + kNotFound} << true << false;
    // The picker excludes /Папка, but the scripted answer still picks a folder inside it; the
    // server refuses and no change is reported, yet a refresh is expected, unlike in "target
    // gone".
    QTest::newRow("copy into itself")
        << QStringList{"/Папка"} << "/"
        << "/Папка/Вложенная" << true << QStringList{"/Папка"}
        << QStringList{"!Нельзя скопировать папку в саму себя"} << false << true;
    QTest::newRow("target gone") << QStringList{"/a.txt"} << "/"
                                 << "/Нет такой" << true << QStringList()
                                 << QStringList{"!Папка назначения не найдена"} << false << false;
}

void TestFileActions::moveOrCopy() {
    QFETCH(QStringList, paths);
    QFETCH(QString, source);
    QFETCH(QString, target);
    QFETCH(bool, copy);
    QFETCH(QStringList, excluded);
    QFETCH(QStringList, shown);
    QFETCH(bool, changed);
    QFETCH(bool, refreshed);
    // The scripted picker answer is the target; the picker must open at the source folder.
    m_ui->answer(QStringLiteral("FolderPickerPageView"), target);
    QCOMPARE(testsupport::run(
                 FileActions::moveOrCopy(entriesAt(paths), source, copy ? Mode::Copy : Mode::Move)),
             changed);

    const auto *picker = m_ui->last(QStringLiteral("FolderPickerPageView"));
    QVERIFY(picker);
    QCOMPARE(picker->text("title"),
             copy ? QStringLiteral("Копировать в…") : QStringLiteral("Переместить в…"));
    QCOMPARE(picker->text("startPath"), source);
    QCOMPARE(picker->value("excluded").toStringList(), excluded);
    QCOMPARE(m_snacks->marked(), shown);

    const auto sent = fileRequests();
    QCOMPARE(sent.size(), 1);
    // The endpoint depends on the mode, and the body carries the paths plus the "to" target.
    QCOMPARE(sent.first().path,
             copy ? QStringLiteral("/api/v1/files/copy") : QStringLiteral("/api/v1/files/move"));
    const QJsonObject body = QJsonDocument::fromJson(sent.first().body).object();
    QCOMPARE(body.value("paths").toArray(), QJsonArray::fromStringList(paths));
    QCOMPARE(body.value("to").toString(), target);
    checkRefreshed(refreshed);
}

void TestFileActions::renameEntry_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("dir");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<bool>("changed");
    // Every row renames an entry at the root, so the new path is "/" plus the answer.
    QTest::newRow("file") << "/a.txt" << false << "новое.txt" << QStringList() << true;
    QTest::newRow("folder") << "/Папка" << true << "Архив" << QStringList() << true;
    // b.txt already exists, so the rename fails with an error snack and a.txt keeps its name.
    QTest::newRow("name taken") << "/a.txt" << false << "b.txt"
                                << QStringList{"!Файл или папка с таким именем уже существует"}
                                << false;
}

void TestFileActions::renameEntry() {
    QFETCH(QString, path);
    QFETCH(bool, dir);
    QFETCH(QString, answer);
    QFETCH(QStringList, shown);
    QFETCH(bool, changed);
    const Entry entry = entryAt(path, dir);
    m_ui->promptAnswers = {answer};
    QCOMPARE(testsupport::run(FileActions::renameEntry(entry)), changed);

    const auto *prompt = m_ui->last(QStringLiteral("prompt"));
    QVERIFY(prompt);
    QCOMPARE(prompt->text("title"), QStringLiteral("Переименовать"));
    QCOMPARE(prompt->text("label"), QStringLiteral("Новое имя"));
    QCOMPARE(prompt->text("initial"), entry.name);
    QCOMPARE(prompt->text("ok"), QStringLiteral("Переименовать"));
    QCOMPARE(prompt->value("selectBaseName").toBool(), !dir); // a folder's whole name is selected
    QCOMPARE(m_snacks->marked(), shown);
    const auto sent = fileRequests();
    QCOMPARE(sent.size(), 1);
    // This holds in every row: renamed entries now exist, and in "name taken" b.txt was already
    // there. The old path remains only when the rename failed.
    QCOMPARE(onServer("/" + answer), true);
    QCOMPARE(onServer(path), !changed);
}

void TestFileActions::createFolder_data() {
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("created");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<bool>("changed");
    // Leading and trailing spaces in the answer are trimmed before the request and the snack.
    QTest::newRow("in the root") << "/"
                                 << " Фото 2024 "
                                 << "/Фото 2024" << QStringList{"Папка «Фото 2024» создана"}
                                 << true;
    QTest::newRow("inside a folder")
        << "/Папка"
        << "Новая папка"
        << "/Папка/Новая папка" << QStringList{"Папка «Новая папка» создана"} << true;
    // Вложенная already exists: the request is still sent, the error is shown, and the folder is
    // still a directory afterwards.
    QTest::newRow("name taken") << "/Папка"
                                << "Вложенная"
                                << "/Папка/Вложенная"
                                << QStringList{"!Файл или папка с таким именем уже существует"}
                                << false;
}

void TestFileActions::createFolder() {
    QFETCH(QString, parent);
    QFETCH(QString, answer);
    QFETCH(QString, created);
    QFETCH(QStringList, shown);
    QFETCH(bool, changed);
    m_ui->promptAnswers = {answer};
    QCOMPARE(testsupport::run(FileActions::createFolder(parent)), changed);

    const auto *prompt = m_ui->last(QStringLiteral("prompt"));
    QVERIFY(prompt);
    QCOMPARE(prompt->text("title"), QStringLiteral("Новая папка"));
    QCOMPARE(prompt->text("label"), QStringLiteral("Название папки"));
    QCOMPARE(prompt->text("initial"), QStringLiteral("Новая папка"));
    QCOMPARE(prompt->text("ok"), QStringLiteral("Создать"));
    QVERIFY(!prompt->value("selectBaseName").toBool());
    QCOMPARE(m_snacks->marked(), shown);
    const auto sent = fileRequests();
    QCOMPARE(sent.size(), 1);
    // The body path is the parent plus the trimmed name with one slash: "/" with "Фото 2024" gives
    // "/Фото 2024", not a double slash.
    QCOMPARE(QJsonDocument::fromJson(sent.first().body).object().value("path").toString(), created);
    QVERIFY(QFileInfo(m_fixture.driveRoot() + created).isDir());
}

// Chosen files are queued in order; folders and missing files are skipped.
void TestFileActions::pickAndUpload_data() {
    QTest::addColumn<QStringList>("chosen"); // relative to the local folder
    QTest::addColumn<QString>("target");
    QTest::addColumn<QStringList>("queued");
    QTest::addColumn<QStringList>("shown");
    // "папка" is a directory and "пропал.txt" is never created, so both are skipped; the rest keep
    // their chosen order, and the snack counts 3 and names the skipped ones.
    QTest::newRow("three into the root")
        << QStringList{"один.txt", "папка", "два.bin", "пропал.txt", "три"} << "/"
        << QStringList{"один.txt", "два.bin", "три"}
        << QStringList{"!Загрузка: 3 файла → Мой диск. Пропущены: папка, пропал.txt"};
    QTest::newRow("one into a folder")
        << QStringList{"два.bin"} << "/Папка" << QStringList{"два.bin"}
        << QStringList{"Загрузка: 1 файл → Папка"};
    QTest::newRow("nothing usable")
        << QStringList{"папка", "пропал.txt"} << "/" << QStringList()
        << QStringList{"!Пропущены: папка, пропал.txt — это не файлы или к ним нет доступа"};
    // Only the first three skipped names are listed; the other two are counted as "и ещё 2".
    QTest::newRow("many unusable")
        << QStringList{"папка", "пропал.txt", "нет1", "нет2", "нет3", "два.bin"} << "/"
        << QStringList{"два.bin"}
        << QStringList{"!Загрузка: 1 файл → Мой диск. Пропущены: папка, пропал.txt, нет1 и ещё 2"};
    // An empty choice stands for a cancelled file dialog: nothing is queued and nothing is shown.
    QTest::newRow("cancelled") << QStringList() << "/" << QStringList() << QStringList();
}

void TestFileActions::pickAndUpload() {
    QFETCH(QStringList, chosen);
    QFETCH(QString, target);
    QFETCH(QStringList, queued);
    QFETCH(QStringList, shown);
    QDir local(m_local.path());
    // The file sizes differ: each is 10 times the UTF-8 byte length of its name, so "три" (6
    // bytes) gets 60 bytes and "один.txt" (12 bytes) gets 120.
    QVERIFY(local.mkpath(QStringLiteral("папка")));
    for (const char *name : {"один.txt", "два.bin", "три"}) {
        QFile f(local.filePath(QString::fromUtf8(name)));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray(int(qstrlen(name)) * 10, 'x'));
    }
    QStringList files;
    for (const QString &name : chosen)
        files.append(local.filePath(name));
    // The file dialog answers with absolute paths inside the local folder.
    m_ui->fileAnswers = {files};
    UploadManager *manager = UploadManager::instance();

    // The action returns how many files it queued.
    QCOMPARE(testsupport::run(FileActions::pickAndUpload(target)), int(queued.size()));
    QCOMPARE(m_ui->count(QStringLiteral("pickFiles")), 1);
    QCOMPARE(manager->tasks().size(), queued.size());
    // Tasks are compared by index, so queue order must follow the chosen order. Size and mtime
    // must match the local file as it is on disk.
    for (qsizetype i = 0; i < queued.size(); ++i) {
        const UploadTaskPtr &task = manager->tasks().at(i);
        const QFileInfo info(local.filePath(queued.at(i)));
        QCOMPARE(task->localPath, info.filePath());
        QCOMPARE(task->name, queued.at(i));
        QCOMPARE(task->remoteDir, target);
        QCOMPARE(task->size, info.size());
        QCOMPARE(task->mtime, info.lastModified());
    }
    QCOMPARE(m_snacks->marked(), shown);
}

// A long list is still being looked at when the user signs out: its first part was queued,
// then dropped with the sign-in; nothing is said about uploads that no longer exist.
void TestFileActions::signOutWhileQueueing() {
    const QString path = m_local.filePath(QStringLiteral("снимок.jpg"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("jpeg");
    f.close();
    UploadManager *manager = UploadManager::instance();
    // Pausing keeps queued tasks from starting uploads while the test watches the task count.
    manager->pauseAll();
    // The list is looked at in growing chunks on the one worker thread; the third waits there
    // behind this until the sign-out is done.
    const auto go = std::make_shared<QSemaphore>();
    // If a check fails early, the guard still releases the pool thread waiting on go; on the
    // normal path go gets a second release that no acquire takes.
    const auto release = qScopeGuard([go] { go->release(); });
    // 5000 copies of one path make a list long enough to be looked at in several chunks.
    QCoro::Task<int> queueing =
        FileActions::enqueueFiles(QStringList(5000, path), QStringLiteral("/Папка"));
    offThreadPool()->start([go] { go->acquire(); });
    // Waits until the first chunk has reached the manager before signing out.
    QTRY_VERIFY(manager->taskCount() > 0);
    m_fixture.signOut();
    // Signing out drops the tasks already queued at once.
    QCOMPARE(manager->taskCount(), 0);
    go->release();
    // Once released, the remaining chunks finish without queueing anything: the result is 0 and no
    // snack is shown.
    QCOMPARE(testsupport::run(std::move(queueing)), 0);
    QCOMPARE(manager->taskCount(), 0);
    QCOMPARE(m_snacks->marked(), QStringList());
    // Signs in again so the following tests have a session.
    m_fixture.signIn();
}

void TestFileActions::showShareDialog_data() {
    QTest::addColumn<bool>("sharing");
    QTest::addColumn<bool>("knownServer");
    QTest::addColumn<bool>("dialog");
    QTest::newRow("sharing on") << true << true << true;
    QTest::newRow("sharing off") << false << true << false;
    // With no server information the dialog is shown, even though sharing is off on the server.
    QTest::newRow("no server information") << false << false << true;
}

void TestFileActions::showShareDialog() {
    QFETCH(bool, sharing);
    QFETCH(bool, knownServer);
    QFETCH(bool, dialog);
    auto admin = m_fixture.clientFor(QStringLiteral("admin"));
    // After changing the setting, the session refreshes so its info reflects the new sharing flag
    // before the action reads it.
    testsupport::run(setSharing(admin, sharing));
    testsupport::run(m_fixture.session()->refresh());
    QCOMPARE(m_fixture.session()->info()->sharing, sharing);
    testsupport::SignedOutSession unknown;
    if (!knownServer) unknown.install();

    testsupport::run(FileActions::showShareDialog(entryAt(QStringLiteral("/a.txt"))));
    unknown.restore();
    // Sharing is switched back on before the checks, so a failing row doesn't leave it off for
    // later ones.
    testsupport::run(setSharing(admin, true));
    QCOMPARE(m_ui->count(QStringLiteral("ShareDialogView")), dialog ? 1 : 0);
    // The dialog receives the entry as a map whose "path" must be the shared file's path.
    if (dialog)
        QCOMPARE(m_ui->last(QStringLiteral("ShareDialogView"))
                     ->value("entry")
                     .toMap()
                     .value("path")
                     .toString(),
                 QStringLiteral("/a.txt"));
    QCOMPARE(m_snacks->marked(),
             dialog ? QStringList() : QStringList{"!Публичные ссылки отключены администратором"});
}

// A GUI-less main is enough: the dialogs are scripted and never shown.
QTEST_GUILESS_MAIN(TestFileActions)
#include "test_fileactions.moc"
