// The upload queue against the in-process reference server, with real local files and
// waits that answer at once but remember what was asked of them.
#include "apiclient.h"
#include "coro.h"
#include "fakewaits.h"
#include "formatting.h"
#include "server.h"
#include "uploadmanager.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <memory>
#include <utility>

using devserver::Fault;

// Lets Fault travel through QTest's data table, so chunkFailures_data can hold a QList<Fault>
// column and chunkFailures can take it back with QFETCH.
Q_DECLARE_METATYPE(devserver::Fault)

namespace {

// The status text a task must show during each retry pause; chunkFailures checks it on every pause
// except the 500 ms ones, and statusText feeds it as a running task's message.
const QString kRetryText = QStringLiteral("Связь прервалась, повторяю…");
// The message a task must end with when its local file differs from what was recorded at enqueue
// time, whether it was truncated, rewritten or deleted.
const QString kChangedText = QStringLiteral("Файл изменился во время загрузки");
// The length of the throttle's wait. Tests tell it apart from retry pauses by this value alone:
// pausesAsked drops it, and the holds predicate lets it through, so progress notifications keep
// flowing while the pauses are frozen.
constexpr int kThrottleMs = 200;

// Fills whole 32-bit words with fillRange, then the zero to three trailing bytes one at a time.
// For example, n = 1000 takes 250 words and no tail, while n = 5 takes one word and sets byte 4 in
// the loop; n = 0 writes nothing.
QByteArray randomBytes(qint64 n) {
    QByteArray b(n, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(b.data()), n / 4);
    // n / 4 * 4 rounds down to a multiple of four, so for n = 18 this loop sets bytes 16 and 17.
    for (qint64 i = n / 4 * 4; i < n; ++i)
        b[i] = char(QRandomGenerator::global()->bounded(256));
    return b;
}

// Builds a canned answer for requests with this method whose path starts with prefix. times is how
// many matching requests get it, so the default of 1 hits only the first, and fail6 in
// chunkFailures_data fails six in a row.
Fault statusFault(QByteArray method, QString prefix, int status, QByteArray body, int times = 1) {
    Fault f;
    f.kind = Fault::Kind::Status;
    f.method = std::move(method);
    f.pathPrefix = std::move(prefix);
    f.status = status;
    f.body = std::move(body);
    f.times = times;
    return f;
}

// Compact JSON for canned create answers, so the body carries no whitespace.
QByteArray json(const QJsonObject &o) {
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Descriptors of this process that point at path.
int openHandles(const QString &path) {
    // Resolves links so the comparison can meet what the descriptor entries point to. The file
    // must still exist, since canonicalFilePath of a missing path is empty; for that reason
    // fileChangesDuringUpload skips this check after deleting the file.
    const QString target = QFileInfo(path).canonicalFilePath();
    int n = 0;
    // Linux only: each entry under /proc/self/fd is a link named after one open descriptor of this
    // process.
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QFileInfo &fd : fds.entryInfoList(QDir::System | QDir::NoDotAndDotDot))
        if (fd.symLinkTarget() == target) ++n;
    return n;
}

} // namespace

// Each slot drives the shared UploadManager against the in-process server. Around every slot, init
// and cleanup clear faults and recorded requests, put the chunk size back, reset the fake waits
// and hand the queue a fresh client, so no slot inherits another's state.
class UploadsTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_local;
    // Two ways in: through -> come the server's controls (faults, chunk size, base URL, user
    // roots), and through . come the recorded requests, drive root and data directory.
    testsupport::Server m_server;
    // A client for user "demo", renewed in init and handed to the queue; tests also call it
    // directly, for example to make a real upload or to ask for an offset.
    std::shared_ptr<ApiClient> m_api;
    // Never synchronous: every wait ends on a later turn of the event loop. While held, the
    // pauses (not the throttle) stay suspended.
    testsupport::FakeWaits m_waits{testsupport::FakeWaits::Pass::NextTurn};
    // The process-wide manager, shared by every slot; this is why cleanup resets it and init gives
    // it a new client each time.
    UploadManager *m_queue = UploadManager::instance();
    int m_names = 0;

    // Each upload that finishes gets its own name, so no upload renames another's file.
    QString fresh(const QString &stem) {
        // The counter is shared across stems. fresh("chunks") may give "chunks-1.bin", and a later
        // fresh("flaky") gives "flaky-2.bin".
        return QStringLiteral("%1-%2.bin").arg(stem).arg(++m_names);
    }

    // Truncate matters for names that several slots reuse, such as "whole.bin" or "moving.bin":
    // the file must have exactly the size asked for. A short write is fatal, because every check
    // that follows relies on the byte count.
    QString makeFile(const QString &name, qint64 size) {
        const QString path = m_local.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            f.write(randomBytes(size)) != size)
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    // Size and modification time are read from disk now and passed along, so later changes to the
    // file show up as a difference from these values.
    UploadTaskPtr enqueue(const QString &path, const QString &dir = QStringLiteral("/")) {
        const QFileInfo info(path);
        m_queue->enqueue(path, info.fileName(), dir, info.size(), info.lastModified());
        // The single-file enqueue has appended its task by the time it returns; twoAtATime even
        // sees the task already running.
        return m_queue->tasks().last();
    }

    // True once no task runs and no fake wait is in flight, and false after limitMs, 30 s by
    // default.
    bool settle(int limitMs = 30000) {
        // Also lets a pending throttled notification run out, so nothing is left suspended.
        return QTest::qWaitFor(
            [this] { return m_queue->runningCount() == 0 && m_waits.inFlight() == 0; }, limitMs);
    }

    // The default prefix has no trailing slash, so it covers the creates (POST to the bare path)
    // as well as the PUT, GET and DELETE calls on "/api/v1/uploads/<id>".
    QList<devserver::RecordedRequest> requests(const QByteArray &method,
                                               const QString &prefix = "/api/v1/uploads") {
        return m_server.requestsUnder(method, prefix);
    }

    // Every wait but the throttle's.
    QList<int> pausesAsked() const { return m_waits.askedExcept(kThrottleMs); }

    // Body lengths of every recorded PUT, in order. A 5 MiB file sent in 2 MiB chunks gives 2 MiB,
    // 2 MiB, 1 MiB.
    QList<qint64> chunkSizes() {
        QList<qint64> out;
        for (const auto &r : requests("PUT"))
            out.append(r.body.size());
        return out;
    }

    // Gives an empty array when the file is missing; the failure cases use this to check that
    // nothing landed on the server.
    QByteArray onServer(const QString &name) {
        QFile f(m_server.driveRoot() + QLatin1Char('/') + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QByteArray local(const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Two one-chunk uploads, each suspended in its first retry pause.
    QList<UploadTaskPtr> holdTwoRunning() {
        // hold() keeps every wait the holds predicate accepts from ending, so each upload that
        // fails sits in its first pause and keeps a running slot. With both slots taken this way,
        // anything enqueued next stays queued until open().
        m_waits.hold();
        // Two failures, one for the first PUT of each upload.
        m_server->addFault(
            statusFault("PUT", "/api/v1/uploads/", 500, R"({"error":"Сбой","code":"error"})", 2));
        QList<UploadTaskPtr> out{enqueue(makeFile(fresh("held"), 1000)),
                                 enqueue(makeFile(fresh("held"), 1000))};
        // qFatal instead of QVERIFY, because this helper returns a value and QVERIFY can only
        // return from a void function.
        if (!QTest::qWaitFor([this] { return pausesAsked().size() == 2; }, 30000))
            qFatal("uploads never paused");
        return out;
    }

private slots:
    void initTestCase() {
        QVERIFY(m_local.isValid());
        QVERIFY(m_server.start());
        // hold() suspends every wait except the throttle's.
        m_waits.holds = [](int ms) { return ms != kThrottleMs; };
        m_waits.install();
    }

    void cleanupTestCase() {
        // The queue is reset while the fake waits are still installed; the server goes down last.
        m_queue->reset();
        m_waits.uninstall();
        m_server.tearDown();
    }

    void init() {
        m_server->clearFaults();
        m_server->clearRequests();
        // Several slots set their own chunk size; this puts back the server's 8 MiB. Even then the
        // client sends at most 2 MiB per chunk (see uploadsInChunks_data).
        m_server->setChunkSize(8 << 20);
        m_waits.reset();
        // A new client each slot; resetWhileRunning and resetDropsListOnItsWay leave the queue
        // without one, and setClient restores it.
        m_api = m_server.clientFor(QStringLiteral("demo"));
        m_queue->setClient(m_api);
    }

    void cleanup() {
        // Releases any held pause first. Otherwise settle would time out on a run frozen in a
        // retry, and the failed QVERIFY here would mark the slot that left work behind.
        m_waits.open();
        QVERIFY(settle());
        m_queue->reset();
    }

    void uploadsInChunks_data() {
        QTest::addColumn<qint64>("serverChunk");
        QTest::addColumn<QString>("announced"); // chunkSize member of the create answer
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QList<qint64>>("bodies");
        // The most the client sends per chunk, even when the server allows 8 MiB or announces no
        // usable size.
        const qint64 mib2 = 2 << 20;
        // 5 MiB against a server limit of 8 MiB goes out as 2 + 2 + 1 MiB: the client's 2 MiB cap
        // wins.
        QTest::newRow("server 8 MiB")
            << qint64(8 << 20) << "" << 5 * (qint64(1) << 20) << QList<qint64>{mib2, mib2, 1 << 20};
        // 150000 bytes at 65536 per chunk: 65536 + 65536 + 18928.
        QTest::newRow("server 64 KiB")
            << qint64(65536) << "" << qint64(150000) << QList<qint64>{65536, 65536, 18928};
        // A create answer announcing chunkSize 0 falls back to 2 MiB: 3 MiB goes out as 2 + 1 MiB.
        // The "absent" row does the same without the member.
        QTest::newRow("answer 0") << qint64(8 << 20) << "0" << qint64(3 << 20)
                                  << QList<qint64>{mib2, 1 << 20};
        QTest::newRow("answer absent")
            << qint64(8 << 20) << "absent" << qint64(3 << 20) << QList<qint64>{mib2, 1 << 20};
    }

    void uploadsInChunks() {
        QFETCH(qint64, serverChunk);
        QFETCH(QString, announced);
        QFETCH(qint64, size);
        QFETCH(QList<qint64>, bodies);
        m_server->setChunkSize(serverChunk);
        const QString name = fresh("chunks");
        const QString path = makeFile(name, size);
        // For these rows the test makes a real upload itself, then replays its id through a canned
        // create answer whose chunkSize is 0 or missing. The client's own POST gets that answer,
        // so its PUTs land on the real upload.
        if (!announced.isEmpty()) {
            // A real upload on the server, announced with a chunk size of 0 or none.
            const UploadAnswer real = testsupport::run(m_api->uploadCreate("/" + name, size, {}));
            // The id is optional in UploadAnswer; the empty fallback only keeps the expression
            // total.
            QJsonObject answer{{"id", real.id.value_or("")}, {"offset", 0}, {"done", false}};
            if (announced == "0") answer.insert("chunkSize", 0);
            m_server->addFault(statusFault("POST", "/api/v1/uploads", 200, json(answer)));
            // Drops the test's own create from the log, so only the client's requests are
            // compared.
            m_server->clearRequests();
        }
        QList<quint64> completed;
        connect(m_queue, &UploadManager::completed, this,
                [&completed](const UploadTaskPtr &t) { completed.append(t->id); });

        const UploadTaskPtr task = enqueue(path);
        QVERIFY(settle());

        QCOMPARE(task->state, UploadState::done);
        // The body sizes prove the chunking; the compare with the local file below proves their
        // order and content.
        QCOMPARE(chunkSizes(), bodies);
        QCOMPARE(onServer(name), local(path));
        QCOMPARE(task->sent, size);
        QCOMPARE(completed, QList<quint64>{task->id});
        // The done text is the fixed prefix followed by the formatted size of the whole file.
        QCOMPARE(uploadStatusText(*task), QStringLiteral("Готово · ") + fmtSize(size));
        // Only throttle waits may have been asked: a clean upload never pauses.
        QCOMPARE(pausesAsked(), QList<int>{});
        QCOMPARE(openHandles(path), 0);
        // m_queue outlives this slot, and the lambda captures a local by reference, so it must be
        // disconnected before the slot returns.
        disconnect(m_queue, &UploadManager::completed, this, nullptr);
    }

    void finishedAtCreate_data() {
        QTest::addColumn<bool>("skipped");
        QTest::newRow("already there") << true;
        QTest::newRow("offset equals size") << false;
    }

    // Two create answers that each finish the upload without a single PUT: a skipped one carrying
    // the entry, or an id whose offset already equals the size.
    void finishedAtCreate() {
        QFETCH(bool, skipped);
        const QString path = makeFile("whole.bin", 5000);
        const QJsonObject answer =
            skipped ? QJsonObject{{"done", true},
                                  {"skipped", true},
                                  {"offset", 5000},
                                  {"entry", QJsonObject{{"name", "whole.bin"},
                                                        {"path", "/whole.bin"},
                                                        {"size", 5000}}}}
                    : QJsonObject{{"id", "u1"}, {"offset", 5000}, {"chunkSize", 65536}};
        // The canned answer replaces the real create, so the server never stores anything here;
        // the status text and request counts are what is checked.
        m_server->addFault(statusFault("POST", "/api/v1/uploads", 200, json(answer)));
        int completed = 0;
        connect(m_queue, &UploadManager::completed, this, [&completed] { ++completed; });

        const UploadTaskPtr task = enqueue(path);
        QVERIFY(settle());

        QCOMPARE(task->state, UploadState::done);
        QCOMPARE(task->skipped, skipped);
        QCOMPARE(task->entry.has_value(), skipped);
        if (skipped) QCOMPARE(task->entry->path, QStringLiteral("/whole.bin"));
        // 5000 bytes is 5000 / 1024 ≈ 4.88 KB, written with a decimal comma.
        QCOMPARE(uploadStatusText(*task), skipped ? QStringLiteral("Уже есть в кируно")
                                                  : QStringLiteral("Готово · 4,88 КБ"));
        QCOMPARE(requests("PUT").size(), 0);
        QCOMPARE(completed, 1);
        QCOMPARE(openHandles(path), 0);
        disconnect(m_queue, &UploadManager::completed, this, nullptr);
    }

    void answerWithoutOffset_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("missing") << QByteArray(R"({"done":false})");
        QTest::newRow("null") << QByteArray(R"({"offset":null,"done":false})");
    }

    // The chunk is answered without an offset and never stored: the client moves on by the
    // bytes it sent, and the server's mismatch brings it back.
    void answerWithoutOffset() {
        // Trace with 100000 bytes: the PUT at offset 0 gets the canned answer without an offset,
        // so nothing is stored. The client then sends offset 65536, the server reports a mismatch,
        // one 500 ms pause follows, and the file goes up again from the server's offset.
        QFETCH(QByteArray, answer);
        m_server->setChunkSize(65536);
        const QString name = fresh("nooffset");
        const QString path = makeFile(name, 100000);
        // Only the first PUT gets the offsetless answer; the later ones reach the real server.
        m_server->addFault(statusFault("PUT", "/api/v1/uploads/", 200, answer));

        const UploadTaskPtr task = enqueue(path);
        QVERIFY(settle());

        const auto puts = requests("PUT");
        QVERIFY(puts.size() >= 2);
        QCOMPARE(puts[0].queryValue("offset"), QStringLiteral("0"));
        QCOMPARE(puts[1].queryValue("offset"), QStringLiteral("65536"));
        // A mismatch pause is 500 ms, unlike the 2 s and longer pauses after plain failures.
        QCOMPARE(pausesAsked(), QList<int>{500});
        QCOMPARE(task->state, UploadState::done);
        QCOMPARE(onServer(name), local(path));
    }

    // An empty file is stored by its create. When that answer is lost on a reused
    // connection, the create is not sent again: one file on the server, the task in error.
    void createAnswerLost() {
        testsupport::run(m_api->info()); // leaves a kept-alive connection to reuse
        const QString name = fresh("lost");
        // Zero bytes: the create alone stores the file, and no PUT follows.
        const QString path = makeFile(name, 0);
        Fault f;
        // Vanish on the create: per the comment above, the server keeps the file but no answer
        // reaches the client.
        f.kind = Fault::Kind::Vanish;
        f.method = "POST";
        f.pathPrefix = "/api/v1/uploads";
        m_server->addFault(f);

        const UploadTaskPtr task = enqueue(path);
        QVERIFY(settle());

        QCOMPARE(task->state, UploadState::error);
        QCOMPARE(task->message,
                 QStringLiteral("Не удалось подключиться к серверу. Проверьте адрес и сеть."));
        // A single POST: the create was not sent a second time.
        QCOMPARE(requests("POST").size(), 1);
        const QString stem = QFileInfo(name).completeBaseName();
        // Listing by stem would also catch a renamed copy that a second create could leave, like
        // the " (1)" names checked in pauseAndResume.
        QCOMPARE(QDir(m_server->userRoot("demo")).entryList({stem + "*"}), QStringList{name});
    }

    void twoAtATime() {
        int maxRunning = 0;
        connect(m_queue, &UploadManager::changed, this,
                [&] { maxRunning = std::max(maxRunning, m_queue->runningCount()); });
        const UploadTaskPtr a = enqueue(makeFile("a.bin", 300000));
        const UploadTaskPtr b = enqueue(makeFile("b.bin", 300000));
        const UploadTaskPtr c = enqueue(makeFile("c.bin", 300000));
        // The first two files start inside their enqueue calls; the third waits for a slot.
        QCOMPARE(a->state, UploadState::running);
        QCOMPARE(b->state, UploadState::running);
        QCOMPARE(c->state, UploadState::queued);
        // Counts queued and running tasks alike: 2 running + 1 queued.
        QCOMPARE(m_queue->activeCount(), 3);
        bool cStartedAfterOne = false;
        connect(m_queue, &UploadManager::changed, this, [&] {
            if (c->state == UploadState::running && !cStartedAfterOne)
                cStartedAfterOne = a->state == UploadState::done || b->state == UploadState::done;
        });

        QVERIFY(settle());
        disconnect(m_queue, &UploadManager::changed, this, nullptr);
        // Exactly 2: more would mean a third run started, fewer that the slots were never both
        // used.
        QCOMPARE(maxRunning, 2);
        QVERIFY(cStartedAfterOne);
        for (const auto &t : {a, b, c})
            QCOMPARE(t->state, UploadState::done);
        const auto creates = requests("POST");
        QCOMPARE(creates.size(), 3);
        QVERIFY(creates[2].body.contains("c.bin"));
        QCOMPARE(m_queue->activeCount(), 0);
        // Nothing left to do reads as complete.
        QCOMPARE(m_queue->overallProgress(), 1.0);
    }

    // The next file's create is on its way before anyone hears that a file is done: what
    // listeners do then (the screens, the notices) never holds up the queue.
    void nextFileLeavesBeforeAnEndIsTold() {
        // The first completion handler blocks this thread, up to 20 s, until the third create is
        // logged. The server records requests while this thread sleeps, so the create must already
        // be on its way before completed is emitted.
        bool told = false;
        bool createSeen = false;
        connect(m_queue, &UploadManager::completed, this, [&] {
            // Only the first completion waits; the later ones return at once.
            if (std::exchange(told, true)) return;
            QElapsedTimer clock;
            clock.start();
            // Three files and two slots: the third POST exists only if the next file's create left
            // before this signal reached listeners.
            while (!(createSeen = requests("POST").size() == 3) && clock.elapsed() < 20000)
                QThread::msleep(1);
        });
        for (int i = 0; i < 3; ++i)
            enqueue(makeFile(fresh("next"), 100));
        QVERIFY(settle());
        disconnect(m_queue, &UploadManager::completed, this, nullptr);
        QVERIFY(told);
        QVERIFY(createSeen);
    }

    void chunkFailures_data() {
        QTest::addColumn<QList<Fault>>("faults");
        QTest::addColumn<QList<int>>("pauses");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("message");
        const QByteArray failBody = R"({"error":"Сбой на сервере","code":"error"})";
        // The pause after each plain failure: 2, 4, 8 and 16 s, then capped at 30 s. Six pauses
        // make room for seven tries.
        const QList<int> six{2000, 4000, 8000, 16000, 30000, 30000};
        const Fault fail6 = statusFault("PUT", "/api/v1/uploads/", 500, failBody, 6);
        const Fault fail7 = statusFault("PUT", "/api/v1/uploads/", 500, failBody, 7);
        // Drop cuts the connection instead of answering; after seven drops the task ends with the
        // connection message rather than a server text.
        Fault drop7;
        drop7.kind = Fault::Kind::Drop;
        drop7.method = "PUT";
        drop7.pathPrefix = "/api/v1/uploads/";
        drop7.times = 7;

        QTest::newRow("six failures then success")
            << QList<Fault>{fail6} << six << int(UploadState::done) << QString();
        QTest::newRow("seventh failure ends it")
            << QList<Fault>{fail7} << six << int(UploadState::error) << "Сбой на сервере";
        QTest::newRow("seven dropped connections")
            << QList<Fault>{drop7} << six << int(UploadState::error)
            << "Не удалось подключиться к серверу. Проверьте адрес и сеть.";
        // An answer that confirms nothing new still is a success and starts the count anew.
        QTest::newRow("success in between resets the count")
            << QList<Fault>{statusFault("PUT", "/api/v1/uploads/", 500, failBody, 3),
                            statusFault("PUT", "/api/v1/uploads/", 200, R"({"offset":0})"), fail6}
            << QList<int>{2000, 4000, 8000, 2000, 4000, 8000, 16000, 30000, 30000}
            << int(UploadState::done) << QString();
        // A 413 or 507 ends the task with the server's own text, with no pause and no retry.
        QTest::newRow("413 at once")
            << QList<Fault>{statusFault("PUT", "/api/v1/uploads/", 413,
                                        R"({"error":"Слишком большой","code":"too_large"})")}
            << QList<int>{} << int(UploadState::error) << "Слишком большой";
        QTest::newRow("507 at once")
            << QList<Fault>{statusFault("PUT", "/api/v1/uploads/", 507,
                                        R"({"error":"Нет места","code":"quota_exceeded"})")}
            << QList<int>{} << int(UploadState::error) << "Нет места";
        // The server answers with its real offset, so the client pauses 500 ms and goes on without
        // a GET.
        QTest::newRow("mismatch with offset") << QList<Fault>{[] {
            Fault f;
            f.kind = Fault::Kind::OffsetMismatch;
            f.method = "PUT";
            f.pathPrefix = "/api/v1/uploads/";
            return f;
        }()} << QList<int>{500} << int(UploadState::done)
                                              << QString();
        // A 409 with no offset in its body is handled like a plain failure: a 2 s pause, then a
        // GET for the offset.
        QTest::newRow("mismatch without offset")
            << QList<Fault>{statusFault("PUT", "/api/v1/uploads/", 409,
                                        R"({"error":"Смещение","code":"offset_mismatch"})")}
            << QList<int>{2000} << int(UploadState::done) << QString();
        // After a failed PUT the offset query gets a 404, and the task ends with the stale-upload
        // message instead of retrying.
        QTest::newRow("offset query gone")
            << QList<Fault>{statusFault("PUT", "/api/v1/uploads/", 500, failBody),
                            statusFault("GET", "/api/v1/uploads/", 404,
                                        R"({"error":"Не найдено","code":"not_found"})")}
            << QList<int>{2000} << int(UploadState::error) << "Загрузка устарела, начните заново";
        // Any other failure of the offset query does not end the task: it goes on and finishes.
        QTest::newRow("offset query fails otherwise")
            << QList<Fault>{statusFault("PUT", "/api/v1/uploads/", 500, failBody),
                            statusFault("GET", "/api/v1/uploads/", 500, failBody)}
            << QList<int>{2000} << int(UploadState::done) << QString();
    }

    void chunkFailures() {
        QFETCH(QList<Fault>, faults);
        QFETCH(QList<int>, pauses);
        QFETCH(int, state);
        QFETCH(QString, message);
        // 150000 bytes at 65536 per chunk makes three PUTs when nothing fails.
        m_server->setChunkSize(65536);
        const QString name = fresh("flaky");
        const QString path = makeFile(name, 150000);
        for (const Fault &f : faults)
            m_server->addFault(f);
        QStringList shownDuringPauses;
        // Records the last task's status text at each pause; throttle waits are left out so the
        // list lines up with pauses.
        m_waits.onWait = [&](int ms) {
            if (ms != kThrottleMs)
                shownDuringPauses.append(uploadStatusText(*m_queue->tasks().last()));
        };

        const UploadTaskPtr task = enqueue(path);
        QVERIFY(settle());

        QCOMPARE(pausesAsked(), pauses);
        QCOMPARE(int(task->state), state);
        QCOMPARE(task->message, message);
        // The 500 ms mismatch pauses are not checked against the retry text; only the longer
        // pauses are.
        for (int i = 0; i < shownDuringPauses.size(); ++i)
            if (pauses[i] != 500) QCOMPARE(shownDuringPauses[i], kRetryText);
        // Pauses after a plain failure ask the server where it stands; a mismatch says so.
        const int offsetQueries = requests("GET").size();
        // One GET per non-mismatch pause. For example, {2000, 4000, 8000, 2000, …} in the reset
        // row gives nine GETs, while the offset mismatch row {500} gives none.
        QCOMPARE(offsetQueries, int(std::count_if(pauses.begin(), pauses.end(),
                                                  [](int ms) { return ms != 500; })));
        if (task->state == UploadState::done)
            QCOMPARE(onServer(name), local(path));
        else
            QVERIFY(onServer(name).isEmpty());
        QCOMPARE(openHandles(path), 0);
    }

    void fileChangesDuringUpload_data() {
        QTest::addColumn<QString>("change");
        QTest::newRow("truncated") << "truncate";
        QTest::newRow("rewritten, same size") << "rewrite";
        QTest::newRow("deleted") << "delete";
    }

    void fileChangesDuringUpload() {
        QFETCH(QString, change);
        // 200000 bytes at 65536: the first chunk is sent before the file changes.
        m_server->setChunkSize(65536);
        const QString path = makeFile("moving.bin", 200000);
        // The throttle's wait is asked right after the first chunk's answer, before the
        // next read: the file changes there.
        bool changed = false;
        // Runs once, at the first throttle wait. By then the first chunk is confirmed and the
        // second not yet read.
        m_waits.onWait = [&](int ms) {
            if (ms != kThrottleMs || changed) return;
            changed = true;
            QFile f(path);
            if (change == "truncate") {
                QVERIFY(f.resize(100000));
            } else if (change == "rewrite") {
                QVERIFY(f.open(QIODevice::ReadWrite));
                f.write(randomBytes(200000));
                // The size stays 200000, so only the modification time, moved 5 s ahead, differs
                // from what was recorded at enqueue.
                QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(5),
                                      QFileDevice::FileModificationTime));
                f.close();
            } else {
                QVERIFY(f.remove());
            }
        };

        const UploadTaskPtr task = enqueue(path);
        QVERIFY(settle());
        m_waits.onWait = nullptr;

        QCOMPARE(task->state, UploadState::error);
        QCOMPARE(task->message, kChangedText);
        // Only the confirmed first chunk counts; the changed file is never read for a second PUT,
        // so nothing of it lands under its name.
        QCOMPARE(task->sent, qint64(65536));
        QCOMPARE(requests("PUT").size(), 1);
        QVERIFY(!QFileInfo::exists(m_server.driveRoot() + "/moving.bin"));
        // A deleted file has no canonical path, so the handle count would compare against an empty
        // name.
        if (change != "delete") QCOMPARE(openHandles(path), 0);
    }

    void fileGoneBeforeStart() {
        // With both slots held, the next task can only queue; its file is removed before it gets a
        // turn.
        const auto held = holdTwoRunning();
        const QString path = makeFile("gone.bin", 1000);
        const UploadTaskPtr task = enqueue(path);
        QCOMPARE(task->state, UploadState::queued);
        // Removed while queued, before anything has opened it.
        QVERIFY(QFile::remove(path));
        m_waits.open();

        QVERIFY(settle());
        QCOMPARE(task->state, UploadState::error);
        QCOMPARE(uploadStatusText(*task), QStringLiteral("Файл не найден на устройстве"));
        for (const auto &r : requests("POST"))
            QVERIFY(!r.body.contains("gone.bin"));
    }

    void cancelQueued() {
        // Two uploads fill the slots, so the task cancelled here never leaves the queue.
        const auto held = holdTwoRunning();
        const UploadTaskPtr task = enqueue(makeFile("later.bin", 1000));
        int notified = 0;
        connect(m_queue, &UploadManager::changed, this, [&notified] { ++notified; });
        m_queue->cancel(task);
        disconnect(m_queue, &UploadManager::changed, this, nullptr);

        // Cancelling a queued task emits changed exactly once.
        QCOMPARE(notified, 1);
        QCOMPARE(uploadStatusText(*task), QStringLiteral("Отменено"));
        m_waits.open();
        QVERIFY(settle());
        QCOMPARE(task->state, UploadState::canceled);
        // startedAt is only set when a run begins, and this task never had one.
        QVERIFY(!task->startedAt.isValid());
        for (const auto &r : requests("POST"))
            QVERIFY(!r.body.contains("later.bin"));
        // It never had an upload on the server, so there is nothing to DELETE.
        QCOMPARE(requests("DELETE").size(), 0);
    }

    // Cancelled while its create is on the way: the upload the server made for it is
    // cancelled as soon as its id is known, and no chunk follows.
    void cancelDuringCreate() {
        Fault f;
        f.kind = Fault::Kind::StallHead; // a window to cancel in; the create still applies
        f.method = "POST";
        f.pathPrefix = "/api/v1/uploads";
        f.stallMs = 2000;
        m_server->addFault(f);
        // The set of pending .part files on the server, used to check that the upload made for
        // this task is gone at the end.
        const auto pending = [this] {
            return QDir(m_server.options.dataDir + "/uploads", "*.part").entryList();
        };
        const QStringList before = pending();
        const UploadTaskPtr task = enqueue(makeFile(fresh("creating"), 1000));
        // Cancel only once the create is logged, so the server is sure to make an upload while its
        // answer is stalled.
        QVERIFY(QTest::qWaitFor([this] { return requests("POST").size() == 1; }, 30000));
        m_queue->cancel(task);
        QCOMPARE(task->state, UploadState::canceled);

        QVERIFY(QTest::qWaitFor([this] { return requests("DELETE").size() == 1; }, 30000));
        QVERIFY(settle());
        QCOMPARE(task->state, UploadState::canceled);
        QCOMPARE(requests("PUT").size(), 0);
        // The upload id is the last path section of the DELETE, the same id that offsetStatus asks
        // about.
        const QString id = requests("DELETE").first().path.section('/', -1);
        QVERIFY(!id.isEmpty());
        const auto offsetStatus = [this, &id] {
            try {
                testsupport::run(m_api->uploadOffset(id));
                return 200;
            } catch (const ApiException &e) {
                return e.status();
            }
        };
        // The cancel may not have taken effect the instant the DELETE is logged, so the offset
        // query is polled until it gives 404.
        QTRY_COMPARE(offsetStatus(), 404);
        // The same .part files as before: the one the stalled create made has been removed.
        QCOMPARE(pending(), before); // and it was the one just made
    }

    void cancelRunningThenRetry() {
        m_server->setChunkSize(65536);
        const QString path = makeFile("stop.bin", 200000);
        // The 500 below puts the run in a held 2 s pause; it stays there until open().
        m_waits.hold();
        m_server->addFault(
            statusFault("PUT", "/api/v1/uploads/", 500, R"({"error":"Сбой","code":"error"})"));
        const UploadTaskPtr task = enqueue(path);
        // By the first pause the create has answered, so uploadId is set.
        QVERIFY(QTest::qWaitFor([this] { return pausesAsked().size() == 1; }, 30000));
        const QString firstId = task->uploadId.value();

        m_queue->cancel(task);
        QCOMPARE(task->state, UploadState::canceled);
        QVERIFY(QTest::qWaitFor([this] { return requests("DELETE").size() == 1; }, 30000));
        QCOMPARE(requests("DELETE").first().path, "/api/v1/uploads/" + firstId);
        // The cancelled run still takes its slot until its held pause ends.
        QCOMPARE(m_queue->runningCount(), 1); // still in its pause
        const int putsBefore = requests("PUT").size();

        m_waits.open();
        QVERIFY(settle());
        QCOMPARE(task->state, UploadState::canceled);
        QCOMPARE(requests("PUT").size(), putsBefore);
        QCOMPARE(requests("GET").size(), 0);
        // The ended run leaves no token behind, so a later run starts clean.
        QVERIFY(!task->runToken);
        QCOMPARE(openHandles(path), 0);

        // Retry clears the sent count and the upload id, so a new create follows and the file goes
        // up from the start.
        m_queue->retry(task);
        QCOMPARE(task->state, UploadState::running); // a free slot: it starts at once
        QCOMPARE(task->sent, 0);
        QVERIFY(!task->uploadId);
        QVERIFY(settle());
        QCOMPARE(task->state, UploadState::done);
        QVERIFY(task->uploadId && *task->uploadId != firstId);
        QCOMPARE(onServer("stop.bin"), local(path));

        // Retrying a finished task changes nothing and asks nothing.
        const int creates = requests("POST").size();
        // Retrying a done task is a no-op: no state change and no create.
        m_queue->retry(task);
        QCOMPARE(task->state, UploadState::done);
        QVERIFY(settle());
        QCOMPARE(requests("POST").size(), creates);
    }

    void resetWhileRunning() {
        const auto held = holdTwoRunning();
        QCOMPARE(m_queue->runningCount(), 2);

        // Drops every task and the client at once, while both runs are still frozen in their
        // pauses.
        m_queue->reset();
        QVERIFY(m_queue->tasks().isEmpty());
        QCOMPARE(m_queue->client(), nullptr);
        // An empty list counts as fully done.
        QCOMPARE(m_queue->overallProgress(), 1.0);
        for (const auto &t : held)
            QCOMPARE(t->state, UploadState::canceled);

        // Both slots are still taken by the ending runs: a new file waits its turn.
        const UploadTaskPtr empty = enqueue(makeFile("empty.bin", 0));
        // The cancelled runs still hold both slots until their pauses end.
        QCOMPARE(empty->state, UploadState::queued);
        // One queued zero-byte task makes overall progress 0, not 1.
        QCOMPARE(m_queue->overallProgress(), 0.0);

        m_waits.open();
        QVERIFY(settle());
        QCOMPARE(m_queue->runningCount(), 0);
        for (const auto &t : held)
            QCOMPARE(t->state, UploadState::canceled);
        QCOMPARE(requests("DELETE").size(), 0);
        QCOMPARE(requests("PUT").size(), 2); // only the failed first tries
        // The queue has no client any more.
        QCOMPARE(empty->state, UploadState::error);
        // Once a slot frees, the queued task starts without a client and fails at once, sending
        // nothing.
        QCOMPARE(empty->message, QStringLiteral("Нет подключения к серверу"));
    }

    void clearFinishedKeepsActive() {
        const auto held = holdTwoRunning();
        const UploadTaskPtr queued = enqueue(makeFile("q.bin", 10));
        m_queue->cancel(held[0]);
        // Removes only the cancelled task; the running and queued ones stay, in their order.
        m_queue->clearFinished();
        QCOMPARE(m_queue->tasks(), (QList<UploadTaskPtr>{held[1], queued}));
        m_waits.open();
        QVERIFY(settle());
        QCOMPARE(held[0]->state, UploadState::canceled);
        QCOMPARE(held[1]->state, UploadState::done);
        QCOMPARE(queued->state, UploadState::done);
    }

    void pauseAndResume_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<int>("pausedDuring"); // the chunk in flight when the pause comes
        QTest::addColumn<qint64>("sentWhenPaused");
        QTest::addColumn<bool>("doneWhilePaused");
        // At the client's 2 MiB chunks, 5 MiB goes out as 2 + 2 + 1 MiB and 3 MiB as 2 + 1 MiB.
        const qint64 mib = 1 << 20;
        // Paused while the second PUT is in flight: its answer still counts, so 4 MiB is sent.
        QTest::newRow("a middle chunk") << 5 * mib << 2 << 4 * mib << false;
        // Paused during the first PUT: 2 MiB counts.
        QTest::newRow("the first chunk") << 5 * mib << 1 << 2 * mib << false;
        // The server takes the last byte as the pause arrives: the file is there, and done.
        QTest::newRow("the last chunk") << 3 * mib << 2 << 3 * mib << true;
    }

    void pauseAndResume() {
        QFETCH(qint64, size);
        QFETCH(int, pausedDuring);
        QFETCH(qint64, sentWhenPaused);
        QFETCH(bool, doneWhilePaused);
        Fault slow; // every chunk takes a while: a window to pause in with one in flight
        slow.kind = Fault::Kind::StallHead;
        slow.method = "PUT";
        slow.pathPrefix = "/api/v1/uploads/";
        slow.stallMs = 300;
        slow.times = -1;
        m_server->addFault(slow);
        const QString name = fresh("paused");
        const QString path = makeFile(name, size);
        QSignalSpy completed(m_queue, &UploadManager::completed);
        const UploadTaskPtr task = enqueue(path);
        // Waits until the chosen PUT is logged; the 300 ms stall keeps it unanswered while the
        // pause arrives.
        QVERIFY(QTest::qWaitFor([&] { return requests("PUT").size() == pausedDuring; }, 30000));

        m_queue->pauseAll();
        QVERIFY(m_queue->paused());
        QCOMPARE(task->state, UploadState::paused);
        // A paused task still counts as active work.
        QCOMPARE(m_queue->activeCount(), 1); // still to do
        const UploadTaskPtr later = enqueue(makeFile(fresh("later"), 10));
        QCOMPARE(later->state, UploadState::paused);
        QVERIFY(settle());
        // The answer of the in-flight chunk is applied after the pause. In the last-chunk row that
        // answer completes the file, hence done.
        QCOMPARE(task->sent, sentWhenPaused); // the chunk in flight counted
        QCOMPARE(task->state, doneWhilePaused ? UploadState::done : UploadState::paused);
        QCOMPARE(completed.size(), doneWhilePaused ? 1 : 0);
        QCOMPARE(requests("PUT").size(), pausedDuring);
        QCOMPARE(requests("POST").size(), 1); // the later file waits too
        QCOMPARE(openHandles(path), 0);

        m_server->clearFaults();
        m_queue->resumeAll();
        QVERIFY(!m_queue->paused());
        QVERIFY(settle());
        QCOMPARE(task->state, UploadState::done);
        QCOMPARE(later->state, UploadState::done);
        QCOMPARE(onServer(name), local(path));
        qint64 sent = 0; // of the paused file: every byte once
        // Only PUTs to this task's upload: the later file's own PUTs use another id.
        for (const auto &r : requests("PUT"))
            if (r.path.endsWith(task->uploadId.value())) sent += r.body.size();
        QCOMPARE(sent, size);
        // The same upload went on: no second create, no renamed copy.
        QCOMPARE(requests("POST").size(), 2);
        // A second create would have found the name taken and left a copy with " (1)" before the
        // extension.
        QVERIFY(onServer(QFileInfo(name).completeBaseName() + " (1).bin").isEmpty());
    }

    // Tasks are queued in the order of the calls, also while a long list is still on its way
    // into the queue: what is enqueued meanwhile comes after the whole list.
    void enqueueKeepsCallOrder() {
        // Pausing first keeps any task from starting, so starts cannot reorder or drain the list.
        m_queue->pauseAll(); // nothing starts: only the order is looked at
        QStringList expected;
        // Builds the list and records the expected names in the same pass, so expected follows the
        // call order exactly.
        const auto sources = [&](const QString &stem, int n) {
            QList<UploadSource> out;
            for (int i = 0; i < n; ++i) {
                const QString name = stem + QString::number(i);
                // Each source is a path that does not exist, a name, size 1 and an empty time;
                // nothing reads these files while paused.
                out.append({QStringLiteral("/nowhere/") + name, name, 1, {}});
                expected.append(name);
            }
            return out;
        };
        const auto single = [&](const QString &name) {
            m_queue->enqueue(QStringLiteral("/nowhere/") + name, name, QStringLiteral("/"), 1, {});
            expected.append(name);
        };
        // The 20000-entry list reaches the queue later than this call, yet "one", enqueued next,
        // must come after all of it.
        m_queue->enqueue(sources(QStringLiteral("a"), 20000), QStringLiteral("/"));
        single(QStringLiteral("one"));
        m_queue->enqueue(sources(QStringLiteral("b"), 3000), QStringLiteral("/"));
        m_queue->enqueue(sources(QStringLiteral("c"), 10), QStringLiteral("/"));
        single(QStringLiteral("two"));

        // Bulk lists arrive over time, so the count is polled for up to 60 s.
        QTRY_COMPARE_WITH_TIMEOUT(m_queue->taskCount(), expected.size(), 60000);
        QStringList names;
        for (const UploadTaskPtr &task : m_queue->tasks())
            names.append(task->name);
        QCOMPARE(names, expected);
        const auto byId = [](const UploadTaskPtr &a, const UploadTaskPtr &b) {
            return a->id < b->id;
        };
        // Ids rise in queue order, so the id order agrees with the call order.
        QVERIFY(std::is_sorted(m_queue->tasks().cbegin(), m_queue->tasks().cend(), byId));
        QCOMPARE(m_queue->activeCount(), expected.size());
        QCOMPARE(m_queue->tasks().constFirst()->state, UploadState::paused);
    }

    // Local files are looked at away from the GUI thread: the readable ones are queued in
    // order with what the disk says of them, folders and missing files are skipped by name.
    void enqueueFilesLooksAtEach() {
        // Paused, so each task keeps the values read at enqueue and none starts.
        m_queue->pauseAll();
        QVERIFY(QDir(m_local.path()).mkpath(QStringLiteral("many/папка")));
        QStringList paths;
        for (int i = 0; i < 600; ++i) {
            // Sizes cycle 0 to 6 (i % 7), so a task's size shows which file it came from.
            paths.append(makeFile(QStringLiteral("many/файл %1.txt").arg(i), i % 7));
            if (i == 100) paths.append(m_local.filePath(QStringLiteral("many/папка")));
            if (i == 400) paths.append(m_local.filePath(QStringLiteral("many/пропал.txt")));
        }
        // The coroutine is not awaited yet: the single enqueue below happens while the files are
        // still being looked at.
        QCoro::Task<EnqueuedFiles> looking = m_queue->enqueueFiles(paths, QStringLiteral("/Фото"));
        const QString later = makeFile(QStringLiteral("позже.txt"), 3);
        m_queue->enqueue(later, QStringLiteral("позже.txt"), QStringLiteral("/"), 3, {});
        // Drives the coroutine to its result on this thread.
        const EnqueuedFiles done = testsupport::run(std::move(looking));
        QCOMPARE(done.queued, 600);
        // Skipped entries are reported by file name, in list order: the folder added after file
        // 100, then the missing file after file 400.
        QCOMPARE(done.skipped,
                 (QStringList{QStringLiteral("папка"), QStringLiteral("пропал.txt")}));

        // 600 files plus the single one enqueued while they were being looked at, which must come
        // last.
        QTRY_COMPARE(m_queue->taskCount(), 601);
        QCOMPARE(m_queue->tasks().constLast()->localPath, later);
        for (int i = 0; i < 600; ++i) {
            const UploadTask &task = *m_queue->tasks().at(i);
            const QFileInfo info(m_local.filePath(QStringLiteral("many/файл %1.txt").arg(i)));
            QCOMPARE(task.localPath, info.filePath());
            QCOMPARE(task.name, info.fileName());
            QCOMPARE(task.remoteDir, QStringLiteral("/Фото"));
            QCOMPARE(task.size, qint64(i % 7));
            QCOMPARE(task.diskSize, task.size);
            QCOMPARE(task.mtime, info.lastModified());
            QCOMPARE(task.diskModified, task.mtime);
        }
    }

    // A sign-out while a long list is on its way drops the rest of it.
    void resetDropsListOnItsWay() {
        // The "a" list is dropped by the reset; the "b" list, enqueued after it, must be all that
        // arrives.
        QList<UploadSource> gone, kept;
        for (int i = 0; i < 20000; ++i)
            gone.append(
                {QStringLiteral("/nowhere/a%1").arg(i), QStringLiteral("a%1").arg(i), 1, {}});
        for (int i = 0; i < 5000; ++i)
            kept.append(
                {QStringLiteral("/nowhere/b%1").arg(i), QStringLiteral("b%1").arg(i), 1, {}});
        m_queue->pauseAll();
        m_queue->enqueue(gone, QStringLiteral("/"));
        // Comes before the 20000-entry list has arrived.
        m_queue->reset();
        m_queue->setClient(m_api);
        // Paused again after reset, so that nothing in the new list starts.
        m_queue->pauseAll();
        // Made after the dropped list on the one worker: once it is in, nothing else comes.
        m_queue->enqueue(kept, QStringLiteral("/"));
        // Polled for up to 60 s while the 5000 arrive.
        QTRY_COMPARE_WITH_TIMEOUT(m_queue->taskCount(), 5000, 60000);
        // One more pass of the event loop, giving any part of the dropped list that was still
        // pending a chance to arrive.
        QCoreApplication::processEvents();
        QCOMPARE(m_queue->taskCount(), 5000);
        QCOMPARE(m_queue->tasks().constFirst()->name, QStringLiteral("b0"));
    }

    void pauseDuringRetry() {
        // Holds the 2 s pause after the refused first PUT, so the pause comes during a retry.
        m_waits.hold();
        m_server->addFault(
            statusFault("PUT", "/api/v1/uploads/", 500, R"({"error":"Сбой","code":"error"})"));
        const QString name = fresh("retrying");
        const QString path = makeFile(name, 3 << 20);
        const UploadTaskPtr task = enqueue(path);
        QVERIFY(QTest::qWaitFor([this] { return pausesAsked().size() == 1; }, 30000));
        // Pausing during a retry pause shows the paused text at once.
        m_queue->pauseAll();
        QCOMPARE(task->state, UploadState::paused);
        QCOMPARE(uploadStatusText(*task), QStringLiteral("Приостановлено"));
        m_waits.open();
        QVERIFY(settle());
        QCOMPARE(task->state, UploadState::paused);
        // Once the held wait ends, a paused task does not ask for its offset.
        QCOMPARE(requests("GET").size(), 0);

        // Resumed, it asks the server where it stands and sends the rest once.
        m_queue->resumeAll();
        // On resume, exactly one GET asks for the offset, and the remaining chunks follow.
        QVERIFY(settle());
        QCOMPARE(task->state, UploadState::done);
        QCOMPARE(requests("GET").size(), 1);
        // The refused first try, then the file from the server's offset 0.
        QCOMPARE(chunkSizes(), (QList<qint64>{2 << 20, 2 << 20, 1 << 20}));
        QCOMPARE(onServer(name), local(path));
    }

    // Every row uses a 2 MiB task with 1 MiB sent; -1 leaves startedAt invalid.
    void statusText_data() {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("skipped");
        QTest::addColumn<int>("startedSecsAgo"); // -1: never started
        QTest::addColumn<QString>("text");
        QTest::newRow("queued") << int(UploadState::queued) << "" << false << -1 << "В очереди";
        QTest::newRow("running, pausing")
            << int(UploadState::running) << kRetryText << false << 10 << kRetryText;
        QTest::newRow("running, just started")
            << int(UploadState::running) << "" << false << 0 << "1 МБ из 2 МБ";
        // 1 MiB over 8 s is 131072 bytes per second, shown as 128 KB/s. At 0 s the text carries no
        // speed part.
        QTest::newRow("running, with speed")
            << int(UploadState::running) << "" << false << 8 << "1 МБ из 2 МБ · 128 КБ/с";
        QTest::newRow("done") << int(UploadState::done) << "" << false << 8 << "Готово · 2 МБ";
        QTest::newRow("done, skipped")
            << int(UploadState::done) << "" << true << -1 << "Уже есть в кируно";
        QTest::newRow("error") << int(UploadState::error) << "Нет места" << false << 8
                               << "Нет места";
        QTest::newRow("error, no text") << int(UploadState::error) << "" << false << -1 << "Ошибка";
        QTest::newRow("canceled") << int(UploadState::canceled) << "" << false << 8 << "Отменено";
        QTest::newRow("paused") << int(UploadState::paused) << "" << false << 8
                                << "Приостановлено";
    }

    void statusText() {
        QFETCH(int, state);
        QFETCH(QString, message);
        QFETCH(bool, skipped);
        QFETCH(int, startedSecsAgo);
        QFETCH(QString, text);
        UploadTask task;
        task.state = UploadState(state);
        task.message = message;
        task.skipped = skipped;
        task.size = 2 << 20;
        task.sent = 1 << 20;
        // Only a non-negative age sets a start time.
        if (startedSecsAgo >= 0)
            task.startedAt = QDateTime::currentDateTime().addSecs(-startedSecsAgo);
        QCOMPARE(uploadStatusText(task), text);
    }

    void progressAndSpeed() {
        UploadTask task;
        task.state = UploadState::running;
        task.size = 1000;
        task.sent = 400;
        const QDateTime start = QDateTime::currentDateTime();
        task.startedAt = start;
        // 400 of 1000 bytes.
        QCOMPARE(task.progress(), 0.4);
        QCOMPARE(task.speed(start.addMSecs(500)), 0.0); // the first half second reads as 0
        // 400 bytes over 2 s is 200 per second; at 0.5 s the speed still reads 0.
        QCOMPARE(task.speed(start.addMSecs(2000)), 200.0);
        // Progress is capped at 1 even when sent exceeds size.
        task.sent = 5000; // more than the size, e.g. a server's odd answer
        QCOMPARE(task.progress(), 1.0);
        task.state = UploadState::error;
        // A task that is not running reports no speed.
        QCOMPARE(task.speed(start.addMSecs(2000)), 0.0);
        task.state = UploadState::done;
        // Done with size 0 reads as complete, with no division by the size.
        task.size = 0;
        QCOMPARE(task.progress(), 1.0);
        // A queued task reads 0 whatever sent holds.
        task.state = UploadState::queued;
        QCOMPARE(task.progress(), 0.0);
    }
};

// A main with a QCoreApplication and no GUI, enough for the event loop these waits run on.
QTEST_GUILESS_MAIN(UploadsTest)
#include "test_uploads.moc"
