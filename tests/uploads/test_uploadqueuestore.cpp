// The kept queue as the manager tells it what moved: after any run of additions, moves and
// departures the store writes what a walk over the whole queue would, in queue order, and in
// the format older versions wrote and read.
#include "uploadmanager.h"
#include "uploadqueuestore.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <map>

namespace {

const QDateTime kTime = QDateTime::fromMSecsSinceEpoch(1'700'000'000'123);

UploadTaskPtr makeTask(quint64 id) {
    auto task = std::make_shared<UploadTask>();
    task->id = id;
    task->localPath = QStringLiteral("/дом/фото/IMG_%1.jpg").arg(id);
    // A path that reads like the entry's own state key, once unescaped.
    if (id % 10 == 1) task->localPath += QStringLiteral(",\"state\":\"paused\\");
    task->name = QStringLiteral("IMG_%1.jpg").arg(id);
    task->remoteDir = QStringLiteral("/Фото");
    task->size = qint64(id) * 10;
    task->mtime = kTime;
    task->diskSize = task->size;
    task->diskModified = kTime;
    return task;
}

QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Where two long texts part, for a failure message that can be read.
QByteArray difference(const QByteArray &a, const QByteArray &b) {
    qsizetype at = 0;
    while (at < a.size() && at < b.size() && a.at(at) == b.at(at))
        ++at;
    const qsizetype from = std::max<qsizetype>(0, at - 60);
    return "at " + QByteArray::number(at) + ":\n  " + a.mid(from, 160) + "\n  " + b.mid(from, 160);
}

} // namespace

class UploadQueueStoreTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    QString filePath() const { return m_dir.filePath(QStringLiteral("uploads.json")); }

    // The queue as the manager holds it, by id, and the store it tells.
    struct Queue {
        std::map<quint64, UploadTaskPtr> tasks;
        UploadQueueStore store;
        quint64 nextId = 1;

        explicit Queue(const QString &path)
            : store(path, QStringLiteral("http://127.0.0.1:1"), QStringLiteral("u1")) {}

        void add(int n) {
            for (int i = 0; i < n; ++i) {
                UploadTaskPtr task = makeTask(nextId++);
                tasks.emplace(task->id, task);
                store.added(task);
            }
        }
        void move(quint64 id, UploadState state, const std::function<void(UploadTask &)> &more = {}) {
            UploadTask &task = *tasks.at(id);
            task.state = state;
            if (more) more(task);
            store.changed(tasks.at(id));
        }
        void clear(quint64 id) {
            tasks.erase(id);
            store.removed(id);
        }
        QList<UploadTaskPtr> walked() const {
            QList<UploadTaskPtr> out;
            for (const auto &[id, task] : tasks)
                out.append(task);
            return out;
        }
    };

    // The text of the queue as told is the text of a walk over it.
    static bool same(Queue &q, bool paused = false) {
        const QByteArray told = q.store.text(paused);
        const QByteArray walked = q.store.text(q.walked(), paused);
        if (told == walked) return true;
        qWarning().noquote() << difference(told, walked);
        return false;
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // Steps of a long queue's life, each checked against a walk over the whole queue. Blocks
    // fill, drain, vanish and split on the way.
    void followsTheQueue() {
        Queue q(filePath());
        QVERIFY(same(q));
        q.add(700);
        QVERIFY(same(q));
        q.add(2300);
        QVERIFY(same(q, true));

        // Running with an upload on the server, then done; failed with its message; paused.
        for (quint64 id = 1; id <= 40; ++id)
            q.move(id, UploadState::running, [](UploadTask &t) {
                t.uploadId = QStringLiteral("up-%1").arg(t.id);
                t.sent = 5;
                t.chunkSize = 1 << 20;
            });
        QVERIFY(same(q));
        for (quint64 id = 1; id <= 30; ++id)
            q.move(id, UploadState::done);
        q.move(600, UploadState::error,
               [](UploadTask &t) { t.message = QStringLiteral("Файл \"изменился\"\n\\ ой"); });
        q.move(1500, UploadState::paused);
        q.move(1501, UploadState::canceled);
        QVERIFY(same(q));

        // Every task of whole blocks gone, then back at their places (retries), so one block
        // takes them all and splits.
        for (quint64 id = 400; id <= 2200; ++id)
            if (id != 600) q.move(id, UploadState::canceled);
        QVERIFY(same(q));
        for (quint64 id = 2200; id >= 400; --id)
            if (id != 600) q.move(id, UploadState::queued);
        QVERIFY(same(q));

        // A failure cleared from the list; tasks added and gone before the next save.
        q.clear(600);
        q.add(5);
        q.move(q.nextId - 2, UploadState::done);
        q.clear(q.nextId - 2);
        QVERIFY(same(q));

        // A move told twice, a task told after the store wrote it, the first and last ones.
        q.move(2999, UploadState::paused);
        q.move(2999, UploadState::queued);
        q.move(31, UploadState::error, [](UploadTask &t) { t.message = QStringLiteral("Ошибка"); });
        q.move(q.nextId - 1, UploadState::running);
        QVERIFY(same(q));

        // The queue runs dry.
        for (auto &[id, task] : q.tasks)
            if (task->state != UploadState::error) q.move(id, UploadState::done);
        QVERIFY(same(q, true));
        q.add(3);
        QVERIFY(same(q));
    }

    // What a save writes: the same text, in a file the next start reads back in order; a long
    // list of new tasks is made over a few turns, and nothing is written till it is done.
    void writesTheFile() {
        QFile::remove(filePath());
        Queue q(filePath());
        q.add(20000);
        q.move(7, UploadState::running, [](UploadTask &t) {
            t.uploadId = QStringLiteral("abc");
            t.sent = 30;
        });
        int turns = 1;
        while (!q.store.saveSoon(false)) {
            q.store.flush();
            QVERIFY(!QFile::exists(filePath()));
            ++turns;
        }
        q.store.flush();
        qInfo() << "made in" << turns << "turns";
        const QByteArray written = readAll(filePath());
        QCOMPARE(written, q.store.text(q.walked(), false));

        const UploadQueueStore::Loaded loaded =
            UploadQueueStore(filePath(), QStringLiteral("http://127.0.0.1:1"), QStringLiteral("u1"))
                .load();
        QCOMPARE(loaded.tasks.size(), 20000);
        QCOMPARE(loaded.tasks.at(6)->uploadId, QStringLiteral("abc"));
        QCOMPARE(loaded.tasks.at(6)->sent, 30);
        QCOMPARE(loaded.tasks.at(6)->state, UploadState::queued);
        QCOMPARE(loaded.tasks.constLast()->localPath, QStringLiteral("/дом/фото/IMG_20000.jpg"));
        QCOMPARE(loaded.tasks.at(10)->localPath, makeTask(11)->localPath);

        // A later save writes only what changed since, and the file follows.
        q.move(8, UploadState::done);
        q.store.save(true);
        q.store.flush();
        QCOMPARE(readAll(filePath()), q.store.text(q.walked(), true));
    }

    // A file as earlier versions wrote it is read, and written back byte for byte.
    void readsEarlierFiles() {
        const QByteArray earlier =
            R"({"version":1,"server":"http://127.0.0.1:1","user":"u1","paused":true,"tasks":[)"
            R"({"localPath":"/дом/а.txt","name":"а.txt","remoteDir":"/","size":12,)"
            R"("mtime":1700000000123,"diskSize":12,"diskModified":1700000000123,"state":"paused",)"
            R"("uploadId":"u-1","sent":4,"chunkSize":1048576},)"
            R"({"localPath":"/дом/б.txt","name":"б.txt","remoteDir":"/Папка","size":3,)"
            R"("mtime":null,"diskSize":3,"diskModified":null,"state":"error",)"
            R"("message":"Нет места"}]})";
        QFile f(filePath());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(earlier);
        f.close();
        UploadQueueStore store(filePath(), QStringLiteral("http://127.0.0.1:1"), QStringLiteral("u1"));
        const UploadQueueStore::Loaded loaded = store.load();
        QVERIFY(loaded.paused);
        QCOMPARE(loaded.tasks.size(), 2);
        quint64 id = 1;
        for (const UploadTaskPtr &task : loaded.tasks) {
            task->id = id++;
            store.added(task);
        }
        QCOMPARE(store.text(true), earlier);
        store.save(true);
        store.flush();
        QCOMPARE(readAll(filePath()), earlier);
    }
};

QTEST_GUILESS_MAIN(UploadQueueStoreTest)
#include "test_uploadqueuestore.moc"
