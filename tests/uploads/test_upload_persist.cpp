// The upload queue kept on disk: what goes on after a restart, from where, and for whom.
#include "apiclient.h"
#include "appsession.h"
#include "coro.h"
#include "signedin.h"
#include "uploadmanager.h"
#include "uploadqueuestore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Expected as the final message on the "changed" row.
const QString kChangedText = QStringLiteral("Файл изменился во время загрузки");

// Random content means a resume that repeats or skips bytes cannot still match at the end.
QByteArray randomBytes(qint64 n) {
    QByteArray b(n, Qt::Uninitialized);
    for (qint64 i = 0; i < n; ++i)
        b[i] = char(QRandomGenerator::global()->bounded(256));
    return b;
}

// Returns empty when the file cannot be opened, so a missing file compares unequal to nonempty
// bytes.
QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Each test signs in from init() and, in cleanup(), waits for the queue to go idle and signs out.
class UploadPersistTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_local;
    testsupport::SignedIn m_env;
    UploadManager *m_queue = UploadManager::instance();

    QString queueFile() const {
        // The same path is given to the store and the manager, so both read and write one file.
        return QFileInfo(m_env.prefsPath()).absoluteDir().filePath(QStringLiteral("uploads.json"));
    }
    QString userId() const { return m_env.session()->user()->id; }
    QString server() const { return m_env.client()->baseUrl(); }

    // Truncates, so writing the same name again replaces the contents; the "changed" row relies on
    // this.
    QString makeFile(const QString &name, const QByteArray &bytes) {
        const QString path = m_local.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    // A task as the queue keeps it, for the file at path, uploading into "/".
    static UploadTaskPtr keptTask(const QString &path) {
        // The recorded size and time match the disk values as read now, as if nothing changed
        // since queuing.
        const QFileInfo info(path);
        auto task = std::make_shared<UploadTask>();
        task->localPath = path;
        task->name = info.fileName();
        task->remoteDir = QStringLiteral("/");
        task->size = info.size();
        task->mtime = info.lastModified();
        task->diskSize = info.size();
        task->diskModified = info.lastModified();
        return task;
    }

    // Counts only requests since the last clearRequests(); e.g. 5 MiB + 123 with 3 MiB already
    // held should give 2 MiB + 123.
    qint64 putBytes() const {
        qint64 n = 0;
        for (const auto &r : m_env.requestsUnder("PUT", QStringLiteral("/api/v1/uploads/")))
            n += r.body.size();
        return n;
    }

    bool settle() {
        // Returns false after 30 s, so callers can fail with QVERIFY.
        return QTest::qWaitFor([this] { return m_queue->runningCount() == 0; }, 30000);
    }

private slots:
    void initTestCase() {
        QVERIFY(m_local.isValid());
        QVERIFY(m_env.start());
        // 1 MiB chunks, matching the 1 << 20 steps used by goesOnAfterRestart.
        m_env->setChunkSize(1 << 20);
    }

    void cleanupTestCase() {
        m_env.tearDown();
    }

    void init() {
        m_env.signIn();
        m_env->clearFaults();
    }

    void cleanup() {
        QVERIFY(settle());
        m_env.signOut();
    }

    void goesOnAfterRestart_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<qint64>("serverHolds"); // bytes the server took before the "restart"
        QTest::addColumn<qint64>("keptSent");    // the kept record's offset
        QTest::addColumn<QString>("error");
        // The server's word wins over the record, which may be a little behind it.
        QTest::newRow("known upload") << "known" << qint64(2 << 20) << qint64(2 << 20) << "";
        QTest::newRow("record behind the server")
            << "known" << qint64(3 << 20) << qint64(1 << 20) << "";
        // The kept id is one the server never made.
        QTest::newRow("forgotten by the server") << "forgotten" << qint64(0) << qint64(0) << "";
        QTest::newRow("file changed meanwhile")
            << "changed" << qint64(1 << 20) << qint64(1 << 20) << kChangedText;
        // No upload id at all, so the upload has to be created.
        QTest::newRow("not begun") << "new" << qint64(0) << qint64(0) << "";
    }

    void goesOnAfterRestart() {
        QFETCH(QString, kind);
        QFETCH(qint64, serverHolds);
        QFETCH(qint64, keptSent);
        QFETCH(QString, error);
        // 5 MiB + 123 is 5243003 bytes: five full chunks and 123 left over.
        const qint64 size = (5 << 20) + 123;
        // Named by row, so rows never collide on the drive.
        const QString name = QStringLiteral("продолжение-%1.bin").arg(QTest::currentDataTag());
        const QByteArray bytes = randomBytes(size);
        const QString path = makeFile(name, bytes);
        const UploadTaskPtr kept = keptTask(path);
        const std::shared_ptr<ApiClient> api = m_env.client();
        if (kind == QLatin1String("known") || kind == QLatin1String("changed")) {
            kept->uploadId = testsupport::run(api->uploadCreate("/" + name, size, {})).id;
            // Sends serverHolds in 1 MiB pieces; 3 MiB goes at offsets 0, 1 MiB and 2 MiB.
            for (qint64 at = 0; at < serverHolds; at += 1 << 20)
                testsupport::run(api->uploadChunk(*kept->uploadId, at, bytes.mid(at, 1 << 20)));
        } else if (kind == QLatin1String("forgotten")) {
            kept->uploadId = QStringLiteral("0123456789abcdef");
        }
        kept->sent = keptSent;
        kept->chunkSize = 1 << 20;
        // What the last run left behind: the queue of this user, then a new start.
        m_queue->reset();
        // false stores the queue unpaused, so the task starts as soon as it is loaded.
        UploadQueueStore(queueFile(), server(), userId()).save({kept}, false); // written when it goes
        // One byte shorter than the kept size, so the disk no longer matches the record.
        if (kind == QLatin1String("changed")) makeFile(name, bytes.left(size - 1));
        // Cleared after setup, so putBytes and the POST count cover only the resumed run.
        m_env->clearRequests();
        m_queue->setClient(api);
        m_queue->keepQueue(queueFile(), server(), userId());
        QCOMPARE(m_queue->taskCount(), 1);
        const UploadTaskPtr task = m_queue->tasks().first();
        QVERIFY(QTest::qWaitFor([&] { return task->state != UploadState::running &&
                                             task->state != UploadState::queued; },
                                30000));
        QVERIFY(settle());

        // A changed file must fail before sending a single byte.
        if (!error.isEmpty()) {
            QCOMPARE(task->state, UploadState::error);
            QCOMPARE(task->message, error);
            QCOMPARE(putBytes(), 0);
            return;
        }
        QCOMPARE(task->state, UploadState::done);
        QCOMPARE(readAll(m_env.driveRoot() + "/" + name), bytes);
        // The bytes sent are what the server lacked, not what the record said, so the offset came
        // from the server.
        QCOMPARE(putBytes(), size - serverHolds);
        // forgotten and new need a freshly created upload; known reuses the kept one.
        const bool fresh = kind != QLatin1String("known");
        QCOMPARE(m_env.requestsUnder("POST", "/api/v1/uploads").size(), fresh ? 1 : 0);
        // A numbered copy here would mean the file went up a second time beside itself.
        QVERIFY(!QFile::exists(m_env.driveRoot() + "/" + QFileInfo(name).completeBaseName() +
                               " (1).bin"));
        // Nothing is left unfinished: the next start has nothing to do.
        m_queue->saveQueue();
        // A done task is not saved, so the store loads nothing.
        QCOMPARE(UploadQueueStore(queueFile(), server(), userId()).load().tasks.size(), 0);
    }

    // Queued, paused and failed tasks are kept with their offsets; done and cancelled ones
    // are not; a paused queue comes back paused; the token never goes into the file.
    void keepsWhatIsUnfinished() {
        m_env->clearRequests();
        // Paused first, so no task starts before the queue is saved.
        m_queue->pauseAll();
        const QString a = makeFile("а.txt", "первый");
        const QString b = makeFile("б.txt", "второй");
        const QString c = makeFile("в.txt", "третий");
        // Each content string is six Cyrillic letters, 12 bytes in UTF-8.
        m_queue->enqueue(a, "а.txt", "/Папка", 12, QFileInfo(a).lastModified());
        m_queue->enqueue(b, "б.txt", "/", 12, QFileInfo(b).lastModified());
        m_queue->enqueue(c, "в.txt", "/", 12, QFileInfo(c).lastModified());
        // Cancels б.txt, so the file should keep а.txt and в.txt in that order.
        m_queue->cancel(m_queue->tasks().at(1));
        m_queue->saveQueue();
        const QByteArray text = readAll(queueFile());
        QVERIFY(!text.isEmpty());
        // The session token must appear nowhere in the saved text.
        QVERIFY(!text.contains(m_env.client()->token().value().toUtf8()));

        // The next start: the same user on the same server.
        const UploadQueueStore::Loaded loaded =
            UploadQueueStore(queueFile(), server(), userId()).load();
        QVERIFY(loaded.paused);
        QCOMPARE(loaded.tasks.size(), 2);
        QCOMPARE(loaded.tasks[0]->localPath, a);
        QCOMPARE(loaded.tasks[0]->remoteDir, QStringLiteral("/Папка"));
        QCOMPARE(loaded.tasks[0]->state, UploadState::paused);
        QCOMPARE(loaded.tasks[0]->diskModified, QFileInfo(a).lastModified());
        QCOMPARE(loaded.tasks[1]->name, QStringLiteral("в.txt"));
        // A paused queue creates no upload on the server.
        QCOMPARE(m_env.requestsUnder("POST", "/api/v1/uploads").size(), 0);
    }

    // Signing out forgets the kept queue; another user's sign-in never sees it.
    void belongsToOneUser() {
        m_queue->pauseAll();
        const QString a = makeFile("чужое.txt", "данные");
        m_queue->enqueue(a, "чужое.txt", "/", 12, QFileInfo(a).lastModified());
        m_queue->saveQueue();
        const QString demo = userId();
        QVERIFY(QFile::exists(queueFile()));

        // Signing out removes the file, empties the queue and clears the paused state.
        m_env.signOut();
        QVERIFY(!QFile::exists(queueFile()));
        QCOMPARE(m_queue->taskCount(), 0);
        QVERIFY(!m_queue->paused());

        // Left by demo's run (a crash, no sign-out), found at admin's sign-in.
        auto task = keptTask(a);
        // Saved as demo's, paused; then admin signs in and must get none of it, and the file must
        // be gone.
        UploadQueueStore(queueFile(), server(), demo).save({task}, true);
        m_env.account.login = m_env.account.password = QStringLiteral("admin");
        m_env.signIn();
        // Restored at once so later sign-ins in this test and others use demo.
        m_env.account.login = m_env.account.password = QStringLiteral("demo");
        QCOMPARE(m_queue->taskCount(), 0);
        QVERIFY(!m_queue->paused());
        QVERIFY(!QFile::exists(queueFile()));
        m_env.signOut();

        // demo's own sign-in takes it back, paused as it was.
        UploadQueueStore(queueFile(), server(), demo).save({task}, true);
        m_env.signIn();
        QCOMPARE(m_queue->taskCount(), 1);
        QVERIFY(m_queue->paused());
        QCOMPARE(m_queue->tasks().first()->state, UploadState::paused);
    }
};

QTEST_GUILESS_MAIN(UploadPersistTest)
#include "test_upload_persist.moc"
