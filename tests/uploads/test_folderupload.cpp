// Whole folders uploaded through the add sheet's folder dialog, against the reference server:
// the tree made on the server, its files queued in tree order, links and unreadable entries
// left out and named, clashing names handled as a single upload handles them.
#include "appsession.h"
#include "coro.h"
#include "fakewaits.h"
#include "messagebar.h"
#include "messenger.h"
#include "scriptedinteraction.h"
#include "signedin.h"
#include "uploadmanager.h"
#include "uploads/folderuploads.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

void writeFile(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

} // namespace

class FolderUploadTest : public QObject {
    Q_OBJECT

    testsupport::SignedIn m_env;
    UploadManager *m_queue = UploadManager::instance();
    // The queue's notification throttle waits through these, so none is left pending at exit.
    testsupport::FakeWaits m_waits{testsupport::FakeWaits::Pass::NextTurn};

    // Every folder and file under the drive's root, as server paths; folders end with "/".
    QStringList onServer() const {
        QStringList out;
        const QString root = m_env.driveRoot();
        std::function<void(const QString &)> walk = [&](const QString &dir) {
            const QFileInfoList entries =
                QDir(dir).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
            for (const QFileInfo &e : entries) {
                const QString path = e.filePath().mid(root.size());
                out.append(e.isDir() ? path + u'/' : path);
                if (e.isDir()) walk(e.filePath());
            }
        };
        walk(root);
        return out;
    }

private slots:
    void initTestCase() {
        m_waits.install();
        QVERIFY(m_env.start());
    }

    void cleanupTestCase() {
        m_env.tearDown();
        m_waits.uninstall();
    }

    void cleanup() {
        QTRY_COMPARE(m_queue->runningCount(), 0);
        QTRY_COMPARE(m_waits.inFlight(), 0);
        m_queue->reset();
        m_queue->setClient(m_env.session()->api());
    }

    void uploadsTree_data() {
        QTest::addColumn<QString>("before"); // on the server first: "" or "folder:/x", "file:/x"
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QStringList>("queued"); // server paths in queue order
        const QStringList tree{
            "/Отчёты/",
            "/Отчёты/Квартал 1/",
            "/Отчёты/Квартал 1/Глубже/",
            "/Отчёты/Квартал 1/Глубже/итог.txt",
            "/Отчёты/Квартал 1/Пустая/",
            "/Отчёты/Квартал 1/январь.csv",
            "/Отчёты/Пустая папка/",
            "/Отчёты/годовой.txt",
        };
        // A folder's files, then its subfolders', each level by name.
        const QStringList order{"/Отчёты/годовой.txt", "/Отчёты/Квартал 1/январь.csv",
                                "/Отчёты/Квартал 1/Глубже/итог.txt"};
        QTest::newRow("a new tree") << "" << tree << order;

        // The folder that is there already is taken as it is; the file in it keeps its name
        // and the new one is numbered, as any upload's would be.
        QStringList merged = tree;
        merged.insert(5, "/Отчёты/Квартал 1/январь (1).csv");
        QTest::newRow("into folders already there")
            << "file:/Отчёты/Квартал 1/январь.csv" << merged
            << QStringList{"/Отчёты/годовой.txt", "/Отчёты/Квартал 1/январь (1).csv",
                           "/Отчёты/Квартал 1/Глубже/итог.txt"};

        // A file holds the tree's name: the tree goes up beside it under a numbered name.
        QStringList beside;
        for (const QString &path : tree)
            beside.append(QString(path).replace("/Отчёты/", "/Отчёты (1)/"));
        beside.prepend("/Отчёты");
        QStringList besideOrder;
        for (const QString &path : order)
            besideOrder.append(QString(path).replace("/Отчёты/", "/Отчёты (1)/"));
        QTest::newRow("a file holds the name") << "file:/Отчёты" << beside << besideOrder;
    }

    void uploadsTree() {
        QFETCH(QString, before);
        QFETCH(QStringList, after);
        QFETCH(QStringList, queued);
        QVERIFY(m_env.emptyDrive());
        if (before.startsWith("file:")) m_env.write(before.mid(5), "было");

        QTemporaryDir local;
        const QString top = local.filePath("Отчёты");
        writeFile(top + "/годовой.txt", "год");
        writeFile(top + "/Квартал 1/январь.csv", "1;2;3");
        writeFile(top + "/Квартал 1/Глубже/итог.txt", "итог");
        QVERIFY(QDir().mkpath(top + "/Квартал 1/Пустая"));
        QVERIFY(QDir().mkpath(top + "/Пустая папка"));
        // Links are not followed: a loop, and a way out of the tree.
        QVERIFY(QFile::link(top, top + "/петля"));
        writeFile(local.filePath("снаружи.txt"), "вне дерева");
        QVERIFY(QFile::link(local.filePath("снаружи.txt"), top + "/наружу"));
        // Not a file that can be read.
        QCOMPARE(mkfifo(QFile::encodeName(top + "/канал").constData(), 0600), 0);

        ScriptedInteraction ui;
        ui.folderAnswers.append(top);
        testsupport::MessageBar shown;
        QSignalSpy made(m_queue, &UploadManager::folderCreated);
        const int count = testsupport::run(FolderUploads::pickAndUpload("/"));
        QCOMPARE(count, 3);
        QCOMPARE(ui.count("pickFolder"), 1);
        QCOMPARE(shown.marked(), QStringList{"!Загрузка: 1 папка, 3 файла → Мой диск. "
                                            "Пропущены: канал, наружу, петля"});
        // Parents first, each told as it is made.
        QStringList folders;
        for (const QList<QVariant> &m : made)
            folders.append(m.at(0).toString());
        const QString root = queued.first().section('/', 0, 1); // "/Отчёты" or its numbered name
        QCOMPARE(folders, (QStringList{root, root + "/Квартал 1", root + "/Квартал 1/Глубже",
                                       root + "/Квартал 1/Пустая", root + "/Пустая папка"}));

        QTRY_COMPARE_WITH_TIMEOUT(m_queue->activeCount(), 0, 30000);
        QStringList order;
        for (const UploadTaskPtr &task : m_queue->tasks()) {
            QCOMPARE(task->state, UploadState::done);
            order.append(task->remoteDir + u'/' +
                         (task->entry ? task->entry->name : task->name));
        }
        QCOMPARE(order, queued);
        QCOMPARE(onServer(), after);
        QFile deep(m_env.driveRoot() + queued.last());
        QVERIFY(deep.open(QIODevice::ReadOnly));
        QCOMPARE(deep.readAll(), QByteArray("итог"));
    }

    // A chosen folder that is a link, or a cancelled dialog, sends nothing.
    void nothingToUpload() {
        QVERIFY(m_env.emptyDrive());
        QTemporaryDir local;
        QVERIFY(QDir().mkpath(local.filePath("настоящая")));
        QVERIFY(QFile::link(local.filePath("настоящая"), local.filePath("ссылка")));
        m_env->clearRequests();
        ScriptedInteraction ui;
        ui.folderAnswers = {QString(), local.filePath("ссылка")};
        testsupport::MessageBar shown;
        QCOMPARE(testsupport::run(FolderUploads::pickAndUpload("/")), 0);
        QCOMPARE(testsupport::run(FolderUploads::pickAndUpload("/")), 0);
        QCOMPARE(shown.marked(),
                 QStringList{"!Пропущены: ссылка — это не папки или к ним нет доступа"});
        QCOMPARE(m_env.requestsUnder({}, "/api/v1/files").size(), 0);
        QCOMPARE(onServer(), QStringList());
    }

    // A folder that cannot be made stops the lot before any file is queued.
    void folderRefused() {
        QVERIFY(m_env.emptyDrive());
        QTemporaryDir local;
        writeFile(local.filePath("Архив/файл.txt"), "x");
        devserver::Fault refuse;
        refuse.kind = devserver::Fault::Kind::Status;
        refuse.method = "POST";
        refuse.pathPrefix = "/api/v1/files/mkdir";
        refuse.status = 507;
        refuse.body = R"({"error":"Недостаточно места","code":"quota"})";
        m_env->addFault(refuse);
        testsupport::MessageBar shown;
        QCOMPARE(testsupport::run(FolderUploads::uploadFolders({local.filePath("Архив")}, "/")), 0);
        QCOMPARE(shown.marked(), QStringList{"!Папка «Архив» не создана: Недостаточно места"});
        QCOMPARE(m_queue->taskCount(), 0);
        m_env->clearFaults();
    }
};

QTEST_MAIN(FolderUploadTest)
#include "test_folderupload.moc"
