// Many uploads at once against a server that drops, stalls, fails and disagrees on offsets at
// random. Whatever ends done must be byte-identical on the server; nothing may land twice or
// half-written; a file changed on disk mid-upload must never land at all.
// The seed is printed; KIRUNO_SOAK_SEED=<n> replays a run.

#include "apiclient.h"
#include "coro.h"
#include "fakewaits.h"
#include "paths.h"
#include "server.h"
#include "uploadmanager.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <chrono>
#include <memory>

using namespace std::chrono_literals;
using devserver::Fault;

namespace {

// 1 << 20 is 1048576 bytes, so kChunk is 2097152; plan() picks its boundary sizes around kChunk
// and sample() uses it as the width of one read.
constexpr qint64 kMiB = 1 << 20;
constexpr qint64 kChunk = 2 * kMiB;
// feedFaults() adds a fault only when a random 0–99 falls below this, so about one look in four
// that found new chunk PUTs adds one.
constexpr int kFaultPercent = 25; // of the chunk PUTs the feeder looks at
// Used both to count chunk PUTs in the server's request log and to aim each fault at them.
const QString kChunkPrefix = QStringLiteral("/api/v1/uploads/");
// The message every changed-on-disk task must end with, checked in errorsArePlausible and
// changedFilesNeverLand.
const QString kChanged = QStringLiteral("Файл изменился во время загрузки");
// The in-progress wording; a task that ends in error must have moved past it to a final message.
const QString kRetrying = QStringLiteral("Связь прервалась, повторяю…");
// Sent in half of the status faults' JSON bodies, so errorsArePlausible must accept it as a final
// message.
const QByteArray kFaultError = QByteArrayLiteral("Сбой сервера при записи");

// What the file does while its upload runs.
enum class Mutation { none, grow, rewrite };

// One file's plan and the test's record of it: sha is the hex SHA-256 of the bytes first written,
// taskId ties it to the manager's task once enqueued, and mutated is set once mutate() has changed
// the file.
struct Planned {
    QString localPath;
    QString name;
    QString remoteDir;
    qint64 size = 0;
    Mutation mutation = Mutation::none;
    QByteArray sha;
    quint64 taskId = 0;
    bool enqueued = false;
    bool mutated = false;
};

// Returns an empty array when the file cannot be opened, so a comparison against a planned hash
// fails instead of passing.
QByteArray fileSha(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&f);
    return hash.result().toHex();
}

} // namespace

// The whole soak runs inside initTestCase(); every other slot only checks the state it left
// behind, and each first requires m_settled.
class TestSoak : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyTaskSettled();
    void doneFilesAreExact();
    void nothingLandsTwiceOrHalfWritten();
    void neverMoreThanTwoAtOnce();
    void errorsArePlausible();
    void changedFilesNeverLand();
    void pausesAreTheAskedOnes();

private:
    void plan();
    void enqueue(Planned &p);
    void tick();
    void sample();
    void feedFaults();
    void mutate(Planned &p);
    Fault randomFault();
    UploadTaskPtr taskOf(const Planned &p) const;
    static QString driveFile(const QString &root, const QString &remoteDir, const QString &name);

    quint32 m_seed = 0;
    QRandomGenerator m_random;
    QTemporaryDir m_local;
    testsupport::Server m_server;
    std::shared_ptr<ApiClient> m_api;
    // Answers every pause within a millisecond but keeps what was asked for.
    testsupport::FakeWaits m_waits{testsupport::FakeWaits::Pass::AfterAMillisecond};
    // Fires tick() every millisecond while the soak runs.
    QTimer m_ticker;
    QList<Planned> m_planned;
    // A set of ids next to a plain count of signals, so a task signalled twice shows up as count
    // and set size differing.
    QSet<quint64> m_completedIds;
    int m_completedSignals = 0;
    // Peak of the manager's own running counter; m_maxRunningTasks is the peak counted from task
    // states, a second view of the same limit.
    int m_maxRunning = 0;
    int m_maxRunningTasks = 0;
    // Total of chunk PUTs at the last fault roll, so each new batch of PUTs earns one roll.
    qsizetype m_putsSeen = 0;
    int m_faults = 0;
    // Faults other than OffsetMismatch; pausesAreTheAskedOnes expects them to cost retry pauses.
    int m_retryFaults = 0;
    // Set only after the queue drained within the timeout; the checking slots refuse to run
    // without it.
    bool m_settled = false;
};

// Prefixes the server path with the drive's folder on local disk, so server files can be read
// directly.
QString TestSoak::driveFile(const QString &root, const QString &remoteDir, const QString &name) {
    return root + joinPath(remoteDir, name);
}

// Looked up by id each time so the manager's current task is seen; the result can be null, which
// everyTaskSettled checks.
UploadTaskPtr TestSoak::taskOf(const Planned &p) const {
    return UploadManager::instance()->task(p.taskId);
}

// Builds 28 files: 4 copies of 5 boundary sizes, 6 random sizes, and 2 files that change during
// upload.
void TestSoak::plan() {
    const QStringList dirs{QStringLiteral("/Загрузки"), QStringLiteral("/soak/deep/inner"),
                           QStringLiteral("/soak/с пробелом")};
    QList<QPair<qint64, Mutation>> sizes;
    // Empty, one byte, one below a chunk, exactly a chunk and one above, so every edge of the
    // chunk split is hit.
    for (int copy = 0; copy < 4; ++copy)
        for (qint64 size : {qint64(0), qint64(1), kChunk - 1, kChunk, kChunk + 1})
            sizes.append({size, Mutation::none});
    for (int i = 0; i < 6; ++i)
        sizes.append(
            {qint64(3 + m_random.bounded(7)) * kMiB + m_random.bounded(int(kMiB)), Mutation::none});
    // Five chunks leave room to change the file after a chunk and before the last read.
    sizes.append({10 * kMiB, Mutation::grow});
    sizes.append({10 * kMiB + 7, Mutation::rewrite});
    // Shuffling spreads the boundary and changing files over both the first half enqueued at once
    // and the later half.
    std::shuffle(sizes.begin(), sizes.end(), m_random);

    for (qsizetype i = 0; i < sizes.size(); ++i) {
        Planned p;
        p.size = sizes[i].first;
        p.mutation = sizes[i].second;
        // The zero-padded index keeps names unique even for equal sizes in one folder, e.g. index
        // 3 of size 1 gives "файл 03 (1).bin".
        p.name = QStringLiteral("файл %1 (%2).bin").arg(i, 2, 10, QLatin1Char('0')).arg(p.size);
        p.remoteDir = dirs[m_random.bounded(int(dirs.size()))];
        p.localPath = m_local.filePath(QStringLiteral("%1.bin").arg(i));
        // fillRange writes whole quint32 words, so the buffer is rounded up to a multiple of 4 and
        // cut back: 2097151 bytes becomes 2097152, filled as 524288 words, then truncated; size 0
        // fills nothing.
        QByteArray bytes((p.size + 3) / 4 * 4, Qt::Uninitialized);
        m_random.fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
        bytes.truncate(p.size);
        QFile f(p.localPath);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(bytes), p.size);
        // Hashes the bytes meant to be on disk, the reference for both the local copy and the
        // server copy later.
        p.sha = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
        m_planned.append(p);
    }
}

void TestSoak::enqueue(Planned &p) {
    const QFileInfo info(p.localPath);
    auto *manager = UploadManager::instance();
    // Passes the file's size and modification time as read now; grow changes the first and rewrite
    // the second.
    manager->enqueue(p.localPath, p.name, p.remoteDir, info.size(), info.lastModified());
    // Takes the id from the last task, which holds as long as enqueue appends.
    p.taskId = manager->tasks().constLast()->id;
    p.enqueued = true;
}

// Each fault hits a single chunk PUT (times = 1) and each of the six cases is equally likely, so
// drops, with or without applyFirst, make up a third.
Fault TestSoak::randomFault() {
    Fault f;
    f.method = "PUT";
    f.pathPrefix = kChunkPrefix;
    f.times = 1;
    // Stalls outlast the shortened upload waits of the client below.
    switch (m_random.bounded(6)) {
    case 0:
        f.kind = Fault::Kind::Drop;
        f.dropAfter = m_random.bounded(20);
        break;
    case 1:
        f.kind = Fault::Kind::Drop;
        f.applyFirst = true;
        f.dropAfter = m_random.bounded(20);
        break;
    case 2:
        f.kind = Fault::Kind::Status;
        // Status 500 to 503, the same four codes errorsArePlausible accepts.
        f.status = 500 + m_random.bounded(4);
        f.body = m_random.bounded(2)
                     ? QByteArray("{\"error\": \"" + kFaultError + "\", \"code\": \"error\"}")
                     : QByteArray();
        break;
    case 3:
        f.kind = Fault::Kind::StallHead;
        // 1200 ms against the 500 ms the client was given in initTestCase.
        f.stallMs = 1200;
        break;
    case 4:
        f.kind = Fault::Kind::StallBody;
        f.stallMs = 1200;
        break;
    default:
        // Not counted in m_retryFaults, as it is not expected to cost a retry pause.
        f.kind = Fault::Kind::OffsetMismatch;
        break;
    }
    return f;
}

// A fault is added only after a chunk PUT arrived since the last look, so faults never pile
// up and stay a bounded share of the requests.
void TestSoak::feedFaults() {
    // Counts from the whole request log each time, so the totals are since the start; going from
    // 10 PUTs to 12 gives one roll, not two.
    qsizetype puts = 0;
    const auto requests = m_server->requests();
    for (const auto &r : requests)
        if (r.method == "PUT" && r.path.startsWith(kChunkPrefix)) ++puts;
    if (puts <= m_putsSeen) return;
    m_putsSeen = puts;
    if (int(m_random.bounded(100)) >= kFaultPercent) return;
    const Fault fault = randomFault();
    m_server->addFault(fault);
    ++m_faults;
    if (fault.kind != Fault::Kind::OffsetMismatch) ++m_retryFaults;
}

// grow appends one byte, so 10 MiB becomes 10 MiB + 1; rewrite keeps the size and overwrites the
// last 4096 bytes.
void TestSoak::mutate(Planned &p) {
    QFile f(p.localPath);
    if (p.mutation == Mutation::grow) {
        QVERIFY(f.open(QIODevice::Append));
        QCOMPARE(f.write("x"), 1);
    } else {
        // Same size, new bytes: only the modification time can tell.
        const QDateTime before = QFileInfo(p.localPath).lastModified();
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.seek(p.size - 4096));
        QCOMPARE(f.write(QByteArray(4096, 'z')), 4096);
        // An hour past the earlier time, so the time differs from what was recorded at enqueue
        // without relying on the write to change it.
        QVERIFY(f.setFileTime(before.addSecs(3600), QFileDevice::FileModificationTime));
    }
    p.mutated = true;
}

// Runs on every tick and every change signal from the manager, so short peaks of running tasks are
// caught.
void TestSoak::sample() {
    auto *manager = UploadManager::instance();
    m_maxRunning = std::max(m_maxRunning, manager->runningCount());
    const auto &tasks = manager->tasks();
    const int running = int(std::count_if(tasks.begin(), tasks.end(), [](const UploadTaskPtr &t) {
        return t->state == UploadState::running;
    }));
    m_maxRunningTasks = std::max(m_maxRunningTasks, running);
    for (Planned &p : m_planned) {
        if (p.mutation == Mutation::none || p.mutated || !p.enqueued) continue;
        const UploadTaskPtr t = taskOf(p);
        // The chunk at sent may already be read; one more read must follow the change.
        if (t && t->state == UploadState::running && t->sent > 0 && t->sent + kChunk < t->size)
            mutate(p);
    }
}

void TestSoak::tick() {
    sample();
    feedFaults();
    // The later half joins a queue that is already busy.
    auto next = std::find_if(m_planned.begin(), m_planned.end(),
                             [](const Planned &p) { return !p.enqueued; });
    // About one enqueue per forty ticks, in plan order.
    if (next != m_planned.end() && m_random.bounded(40) == 0) enqueue(*next);
}

void TestSoak::initTestCase() {
    bool fixed = false;
    // fixed is set only when the variable is present and parses as a number; otherwise the system
    // generator picks the seed.
    m_seed = qEnvironmentVariableIntValue("KIRUNO_SOAK_SEED", &fixed);
    if (!fixed) m_seed = QRandomGenerator::system()->generate();
    // Seeded before plan(), so sizes, folders, bytes and faults all follow from the seed.
    m_random.seed(m_seed);
    // Every queue step is logged; hundreds of lines would bury the seed and the summary.
    QLoggingCategory::setFilterRules(QStringLiteral("kiruno.uploads.debug=false"));
    qInfo("soak seed %u (KIRUNO_SOAK_SEED=%u replays it)", m_seed, m_seed);

    QVERIFY(m_local.isValid());
    QVERIFY(m_server.start());
    m_api = m_server.clientFor(QStringLiteral("demo"));
    // The 1200 ms stalls in randomFault are set against these client timeouts.
    m_api->setTimeouts(2000ms, 500ms);

    plan();
    // Installed before any task starts, so every pause asked for is recorded.
    m_waits.install();
    auto *manager = UploadManager::instance();
    manager->setClient(m_api);
    connect(manager, &UploadManager::changed, this, &TestSoak::sample);
    connect(manager, &UploadManager::completed, this, [this](const UploadTaskPtr &t) {
        ++m_completedSignals;
        m_completedIds.insert(t->id);
    });
    // The first 14 go in at once; tick() feeds the rest.
    for (qsizetype i = 0; i < m_planned.size() / 2; ++i)
        enqueue(m_planned[i]);
    connect(&m_ticker, &QTimer::timeout, this, &TestSoak::tick);
    m_ticker.start(1);

    const auto allEnqueued = [this] {
        return std::all_of(m_planned.begin(), m_planned.end(),
                           [](const Planned &p) { return p.enqueued; });
    };
    // Up to 150 s for every file to be enqueued and the queue to go idle.
    QTRY_VERIFY_WITH_TIMEOUT(
        allEnqueued() && manager->activeCount() == 0 && manager->runningCount() == 0, 150000);
    m_ticker.stop();
    // Stopping the ticker first means no new fault follows, so the checks' own requests, such as
    // list(), are not hit.
    m_server->clearFaults();
    m_settled = true;

    int done = 0;
    int failed = 0;
    int mutated = 0;
    for (const Planned &p : std::as_const(m_planned)) {
        const UploadTaskPtr t = taskOf(p);
        // Booleans add as 0 or 1.
        done += t && t->state == UploadState::done;
        failed += t && t->state == UploadState::error;
        mutated += p.mutated;
    }
    qInfo("%d tasks: %d done, %d failed, %d changed on disk; %d faults over %lld chunk PUTs; "
          "%lld pauses asked",
          int(m_planned.size()), done, failed, mutated, m_faults, qlonglong(m_putsSeen),
          qlonglong(m_waits.asked().size()));
}

// The ticker stops before the queue is reset so no tick enqueues into it, and the server goes last
// since tasks use it.
void TestSoak::cleanupTestCase() {
    m_ticker.stop();
    UploadManager::instance()->reset();
    m_waits.uninstall();
    m_server.tearDown();
}

void TestSoak::everyTaskSettled() {
    QVERIFY(m_settled);
    QCOMPARE(UploadManager::instance()->runningCount(), 0);
    int doneUnchanged = 0;
    int unchanged = 0;
    for (const Planned &p : std::as_const(m_planned)) {
        const UploadTaskPtr t = taskOf(p);
        QVERIFY2(t, qPrintable(p.name));
        QVERIFY2(t->state == UploadState::done || t->state == UploadState::error,
                 qPrintable(p.name));
        // No finished task may still hold a run token.
        QVERIFY(!t->runToken);
        if (p.mutated) continue;
        ++unchanged;
        doneUnchanged += t->state == UploadState::done;
    }
    // Faults touch at most a quarter of the chunks, so seven failures in a row are rare.
    QVERIFY2(doneUnchanged * 4 >= unchanged * 3,
             qPrintable(QStringLiteral("%1 of %2 done").arg(doneUnchanged).arg(unchanged)));
}

void TestSoak::doneFilesAreExact() {
    QVERIFY(m_settled);
    const QString root = m_server.driveRoot();
    int done = 0;
    for (const Planned &p : std::as_const(m_planned)) {
        const UploadTaskPtr t = taskOf(p);
        if (t->state != UploadState::done) continue;
        ++done;
        QVERIFY2(!p.mutated, qPrintable(p.name));
        QCOMPARE(t->sent, p.size);
        // Each done task's id must have come through completed.
        QVERIFY2(m_completedIds.contains(t->id), qPrintable(p.name));
        if (t->entry) QCOMPARE(t->entry->path, joinPath(p.remoteDir, p.name));
        // Checks that the test read the file without altering it, so a server mismatch points at
        // the upload.
        QCOMPARE(fileSha(p.localPath), p.sha); // the local copy itself stayed put
        const QString onServer = driveFile(root, p.remoteDir, p.name);
        QVERIFY2(QFileInfo(onServer).isFile(), qPrintable(onServer));
        QCOMPARE(QFileInfo(onServer).size(), p.size);
        QCOMPARE(fileSha(onServer), p.sha);
    }
    // With every done id in the set, these two counts mean exactly the done tasks were signalled,
    // each once.
    QCOMPARE(m_completedSignals, done);
    QCOMPARE(m_completedIds.size(), done);
}

void TestSoak::nothingLandsTwiceOrHalfWritten() {
    QVERIFY(m_settled);
    QHash<QString, QSet<QString>> expected; // folder -> names of the done tasks
    for (const Planned &p : std::as_const(m_planned)) {
        // The folder is entered even with nothing done, so its key exists; empty folders are
        // skipped when listing.
        expected[p.remoteDir];
        if (taskOf(p)->state == UploadState::done) expected[p.remoteDir].insert(p.name);
    }
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        if (it.value().isEmpty()) continue;
        const QList<Entry> listed = testsupport::run(m_api->list(it.key()));
        QStringList names;
        for (const Entry &e : listed)
            if (!e.dir) names.append(e.name);
        names.sort();
        QStringList want = it.value().values();
        want.sort();
        // A numbered copy or a leftover from a failed task would make the listed names differ from
        // the done names.
        QCOMPARE(names, want);
    }
    // On disk: exactly the done files, nothing else promoted into the drive.
    const QString root = m_server.driveRoot();
    int files = 0;
    // Hidden files are included so leftovers starting with a dot are counted too.
    for (QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString path = it.next();
        QVERIFY2(!path.endsWith(QStringLiteral(".part")), qPrintable(path));
        ++files;
    }
    int done = 0;
    for (const auto &names : std::as_const(expected))
        done += int(names.size());
    // Files counted over the whole drive must equal the done tasks over all folders.
    QCOMPARE(files, done);
}

void TestSoak::neverMoreThanTwoAtOnce() {
    QVERIFY(m_settled);
    QVERIFY2(m_maxRunning <= 2, qPrintable(QString::number(m_maxRunning)));
    QVERIFY2(m_maxRunningTasks <= 2, qPrintable(QString::number(m_maxRunningTasks)));
    // Reaching two shows the cap was tested and not just never approached.
    QCOMPARE(m_maxRunning, 2); // the queue was deep enough to fill both slots
    QCOMPARE(UploadManager::instance()->runningCount(), 0);
}

void TestSoak::errorsArePlausible() {
    QVERIFY(m_settled);
    // The last failure of a chunk after six retries, worded as the transport or server did.
    const QSet<QString> retried{QStringLiteral("Сервер не отвечает. Проверьте подключение."),
                                QStringLiteral("Не удалось подключиться к серверу. Проверьте "
                                               "адрес и сеть."),
                                QString::fromUtf8(kFaultError),
                                QStringLiteral("Ошибка сервера (500)"),
                                QStringLiteral("Ошибка сервера (501)"),
                                QStringLiteral("Ошибка сервера (502)"),
                                QStringLiteral("Ошибка сервера (503)")};
    for (const Planned &p : std::as_const(m_planned)) {
        const UploadTaskPtr t = taskOf(p);
        if (t->state != UploadState::error) continue;
        // A failed task must show its final cause, not the wording shown while retrying.
        QVERIFY2(t->message != kRetrying, qPrintable(p.name));
        if (p.mutated)
            QCOMPARE(t->message, kChanged);
        else
            QVERIFY2(retried.contains(t->message), qPrintable(p.name + ": " + t->message));
    }
}

void TestSoak::changedFilesNeverLand() {
    QVERIFY(m_settled);
    const QString root = m_server.driveRoot();
    int mutated = 0;
    for (const Planned &p : std::as_const(m_planned)) {
        if (!p.mutated) continue;
        ++mutated;
        const UploadTaskPtr t = taskOf(p);
        QCOMPARE(t->state, UploadState::error);
        QCOMPARE(t->message, kChanged);
        QVERIFY(!m_completedIds.contains(t->id));
        QVERIFY(!QFileInfo::exists(driveFile(root, p.remoteDir, p.name)));
    }
    // Skipped only after the loop, so any changed file found still had its checks run.
    if (mutated == 0) QSKIP("no upload was caught between chunks in this run");
}

void TestSoak::pausesAreTheAskedOnes() {
    QVERIFY(m_settled);
    const QSet<qint64> known{200, 500, 2000, 4000, 8000, 16000, 30000};
    int retryPauses = 0;
    for (const int ms : m_waits.asked()) {
        QVERIFY2(known.contains(ms), qPrintable(QString::number(ms)));
        // Pauses under 2000 ms are not counted as retry pauses.
        retryPauses += ms >= 2000;
    }
    // Every fault but the last could be consumed; each of those costs one retry pause.
    if (m_retryFaults >= 2) QVERIFY(retryPauses >= 1);
}

QTEST_GUILESS_MAIN(TestSoak)
#include "test_soak.moc"
