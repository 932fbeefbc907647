// A 512 MiB file through the whole upload queue (enqueue to completed) next to one keep-alive
// curl process sending the same create and 2 MiB chunks, both against the same in-process
// reference server over loopback; speed, peak memory and the copy's checksum.

#include "apiclient.h"
#include "benchserver.h"
#include "benchutil.h"
#include "coro.h"
#include "json.h"
#include "uploadmanager.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>

// Handed to posix_spawn as the child's environment, so the time and curl processes inherit this
// process's variables.
extern char **environ;

namespace {

using namespace benchutil;

constexpr qint64 kMiB = 1 << 20;
constexpr qint64 kChunk = 2 * kMiB;
constexpr qint64 kFileMiB = 512;
constexpr qint64 kSize = kFileMiB * kMiB;
// 512 MiB over 2 MiB gives 256 chunks. kSize is a whole multiple of kChunk, so the division leaves
// no remainder.
constexpr int kChunks = int(kSize / kChunk);
// These are counted rounds only. Round 0 is an extra warm-up, so four client and curl pairs run in
// all.
constexpr int kRounds = 3;
// Fifteen minutes in milliseconds. It bounds the client's wait in clientRound and each request
// awaited through testsupport::run.
constexpr int kLimitMs = 15 * 60 * 1000;
// Checked at the end against the median of the counted rounds' ratios: 0.85 lets the client be up
// to 15% slower than curl.
constexpr double kTarget = 0.85; // client rate / curl rate
const char *const kCurl = "/usr/bin/curl";
// This is argv[0] of the spawned child. posix_spawn takes it as a path and does not search PATH,
// so both programs are named in full.
const char *const kTime = "/usr/bin/time";

// Streams the file through the hash device by device rather than loading 512 MiB at once. Returns
// lowercase hex, the same form writeSource returns, so the two compare directly.
QByteArray fileSha(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) fail(QStringLiteral("cannot open %1").arg(path));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&f)) fail(QStringLiteral("cannot read %1").arg(path));
    return hash.result().toHex();
}

// One random MiB repeated, each copy stamped with its index so that a misplaced block shows;
// the same blocks also go to one file per chunk for curl. Returns the SHA-256 of the whole.
QByteArray writeSource(const QString &file, const QString &chunkDir) {
    // One MiB left uninitialised, then filled with 2^20 / 4 = 262144 random 32-bit words.
    QByteArray block(kMiB, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(block.data()),
                                          block.size() / sizeof(quint32));
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail(QStringLiteral("cannot write %1").arg(file));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QFile chunk;
    // 512 iterations. Each one overwrites the block's first 8 bytes with i, so no two MiB of the
    // file are equal and a block at the wrong offset changes the checksum.
    for (qint64 i = 0; i < kFileMiB; ++i) {
        std::memcpy(block.data(), &i, sizeof i);
        // kChunk / kMiB is 2, so a new chunk file starts at every even i: i = 0 opens 0.bin, i = 2
        // opens 1.bin, and i = 510 opens 255.bin. Each chunk file holds two blocks, matching the
        // client's 2 MiB chunks.
        if (i % (kChunk / kMiB) == 0) {
            chunk.close();
            chunk.setFileName(chunkDir + QStringLiteral("/%1.bin").arg(i / (kChunk / kMiB)));
            if (!chunk.open(QIODevice::WriteOnly | QIODevice::Truncate))
                fail(QStringLiteral("cannot write %1").arg(chunk.fileName()));
        }
        // Every block goes to both the whole file and the current chunk file. The hash sees the
        // same bytes in the same order, so the result equals fileSha of the source file.
        if (f.write(block) != block.size() || chunk.write(block) != block.size())
            fail(QStringLiteral("cannot write the source files"));
        hash.addData(block);
    }
    return hash.result().toHex();
}

// Shared setup that every round reads. It is filled once in runAll before the first round.
struct Bench {
    devserver::DevServer *server = nullptr;
    std::shared_ptr<ApiClient> api;
    QString token;
    QString work;     // temp folder of the benchmark's own files
    QString chunkDir; // the source cut into one file per chunk, for curl
    QString source;
    QByteArray sourceSha;
    QString driveDir; // the user's drive on the server's disk
};

// One timed upload, either by the client or by curl.
struct Round {
    double seconds = 0;
    qint64 rssBeforeKiB = 0; // client only: this process before the upload
    // For the client, this is VmHWM of this whole process, server included. For curl, it is the
    // maximum resident size that GNU time reports for curl alone.
    qint64 peakKiB = 0;
};

// The copy on the server must be the source byte for byte; it is removed to spare the disk.
void checkUploaded(const Bench &b, const QString &path) {
    // The upload paths begin with '/', e.g. "/bench/client-1.bin", so plain concatenation with the
    // drive folder forms the server-side file.
    const QString file = b.driveDir + path;
    const qint64 size = QFileInfo(file).size();
    // The size is checked first, so a short or overlong copy fails before 512 MiB is hashed.
    if (size != kSize)
        fail(QStringLiteral("%1 has %2 bytes, not %3").arg(path).arg(size).arg(kSize));
    if (fileSha(file) != b.sourceSha) fail(QStringLiteral("%1 differs from the source").arg(path));
    // Removal happens only after both checks pass; its result is not checked.
    QFile::remove(file);
}

Round clientRound(const Bench &b, int round) {
    auto *manager = UploadManager::instance();
    const QString name = QStringLiteral("client-%1.bin").arg(round);
    QEventLoop loop;
    quint64 id = 0;
    QString failure;
    // The connections use the local event loop as context, so they are dropped when this function
    // returns. The lambdas read id by reference; it is set right after enqueue and before
    // loop.exec runs the queued signals.
    QObject::connect(manager, &UploadManager::completed, &loop, [&](const UploadTaskPtr &t) {
        if (t->id == id) loop.quit();
    });
    // changed carries no task, so the task is looked up by id each time. An error or canceled
    // state ends the wait and keeps the status text for the failure message.
    QObject::connect(manager, &UploadManager::changed, &loop, [&] {
        const UploadTaskPtr t = manager->task(id);
        if (t && (t->state == UploadState::error || t->state == UploadState::canceled)) {
            failure = uploadStatusText(*t);
            loop.quit();
        }
    });
    // The timeout is bound to the loop as well, so it cannot fire into a later round.
    QTimer::singleShot(kLimitMs, &loop, [&] {
        failure = QStringLiteral("no answer within the limit");
        loop.quit();
    });

    // Hands memory freed by the previous round back to the OS, so this round's VmRSS baseline does
    // not carry its leftovers.
    malloc_trim(0);
    Round r;
    resetPeak();
    // VmRSS and VmHWM are Linux's current and peak resident sizes in the process status, both in
    // KiB.
    r.rssBeforeKiB = statusKiB("VmRSS");
    QElapsedTimer timer;
    timer.start();
    const QFileInfo info(b.source);
    manager->enqueue(b.source, name, QStringLiteral("/bench"), info.size(), info.lastModified());
    // Takes the last task in the list as the one just enqueued; the list is read before the event
    // loop runs.
    id = manager->tasks().constLast()->id;
    // Blocks until completion, failure or the timeout. The measured time runs from enqueue to the
    // completed signal.
    loop.exec();
    r.seconds = timer.nsecsElapsed() / 1e9;
    r.peakKiB = statusKiB("VmHWM");
    if (!failure.isEmpty()) fail(QStringLiteral("client upload: %1").arg(failure));
    // Clears the finished task from the queue before the copy is checked and deleted.
    manager->clearFinished();
    checkUploaded(b, QStringLiteral("/bench/") + name);
    return r;
}

QCoro::Task<QString> createUpload(std::shared_ptr<ApiClient> api, QString path) {
    // A missing id becomes an empty string, which the next check rejects. The modification time is
    // passed as a null QDateTime.
    const QString id = (co_await api->uploadCreate(path, kSize, QDateTime())).id.value_or(QString());
    if (id.isEmpty()) fail(QStringLiteral("the server gave no upload id"));
    co_return id;
}

// curl's create goes first in its own connection's sequence, as the client's does; its id
// cannot reach the later requests of the same process, so the chunks go to an upload made
// beforehand and the one curl created is cancelled afterwards.
Round curlRound(const Bench &b, int round) {
    const QString path = QStringLiteral("/bench/curl-%1.bin").arg(round);
    // Creates the upload that will receive curl's chunks. This happens before the timer starts, so
    // it is not part of curl's time.
    const QString id = testsupport::run(createUpload(b.api, path), kLimitMs);
    const QString auth = QStringLiteral("Authorization: Bearer ") + b.token;
    const QString created = b.work + QStringLiteral("/curl-create.json");
    const QString memory = b.work + QStringLiteral("/curl.mem");
    // curl's stdout, one HTTP status per line. The path is reused and truncated each round.
    const QString codes = b.work + QStringLiteral("/curl.out");

    // Uses its own "-create" path with conflict "rename", so curl's create never collides with the
    // upload that receives the chunks. The mtime is sent as UTC ISO 8601 with milliseconds.
    const QJsonObject createBody{
        {QStringLiteral("path"), QStringLiteral("/bench/curl-%1-create.bin").arg(round)},
        {QStringLiteral("size"), kSize},
        {QStringLiteral("mtime"),
         QFileInfo(b.source).lastModified().toUTC().toString(Qt::ISODateWithMs)},
        {QStringLiteral("conflict"), QStringLiteral("rename")}};
    // GNU time reports curl's own peak: a child spawned straight from this process would
    // inherit the big process's high-water mark in its rusage.
    QStringList args{QString::fromLatin1(kTime),
                     QStringLiteral("-f"),
                     QStringLiteral("%M"),
                     QStringLiteral("-o"),
                     memory,
                     QString::fromLatin1(kCurl),
                     QStringLiteral("-sS"),
                     QStringLiteral("-X"),
                     QStringLiteral("POST"),
                     QStringLiteral("-H"),
                     QStringLiteral("Expect:"),
                     QStringLiteral("-H"),
                     QStringLiteral("Content-Type: application/json"),
                     QStringLiteral("-H"),
                     auth,
                     QStringLiteral("--data-binary"),
                     QString::fromUtf8(QJsonDocument(createBody).toJson(QJsonDocument::Compact)),
                     QStringLiteral("-o"),
                     created,
                     QStringLiteral("-w"),
                     QStringLiteral("%{http_code}\\n"),
                     b.api->uri(QStringLiteral("/api/v1/uploads")).toString(QUrl::FullyEncoded)};
    // Each --next begins another request in the same curl run, so all 257 requests (1 create plus
    // 256 PUTs) share one keep-alive connection. Offsets are i * kChunk, e.g. i = 1 gives 2097152.
    // The empty "Expect:" header stops curl from waiting for 100-continue before each body. -w
    // writes each status to stdout.
    for (int i = 0; i < kChunks; ++i) {
        const QUrl url = b.api->uri(QStringLiteral("/api/v1/uploads/") + id,
                                    {{QStringLiteral("offset"), i * kChunk}});
        // -T reads each body while sending it, as the client does; --data-binary @file would
        // load every body while parsing the command line, before the first request.
        args << QStringLiteral("--next") << QStringLiteral("-sS") << QStringLiteral("-X")
             << QStringLiteral("PUT") << QStringLiteral("-T")
             << b.chunkDir + QStringLiteral("/%1.bin").arg(i) << QStringLiteral("-H")
             << QStringLiteral("Expect:") << QStringLiteral("-H")
             << QStringLiteral("Content-Type: application/octet-stream") << QStringLiteral("-H")
             << auth << QStringLiteral("-o") << QStringLiteral("/dev/null") << QStringLiteral("-w")
             << QStringLiteral("%{http_code}\\n") << url.toString(QUrl::FullyEncoded);
    }
    // storage owns the argument bytes, and argv points into it. Storage is filled completely
    // before any pointer is taken, and both outlive posix_spawn.
    std::vector<std::string> storage;
    for (const QString &a : std::as_const(args))
        storage.push_back(a.toStdString());
    std::vector<char *> argv;
    for (std::string &s : storage)
        argv.push_back(s.data());
    // posix_spawn requires a null-terminated argv.
    argv.push_back(nullptr);
    const std::string outPath = codes.toStdString();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's fd 1 goes to the codes file, so curl's -w status lines land there. GNU time
    // writes its %M report to its own -o file instead.
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);

    Round r;
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    // Runs /usr/bin/time, which runs curl, with this process's environment.
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    // The file actions are destroyed right after the spawn call, whether or not it succeeded.
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) fail(QStringLiteral("cannot start %1").arg(QString::fromLatin1(kTime)));
    int status = 0;
    // Blocks until curl ends; Qt's event loop does not run meanwhile. The time measured includes
    // process start-up.
    if (waitpid(pid, &status, 0) != pid) fail(QStringLiteral("waitpid failed"));
    r.seconds = timer.nsecsElapsed() / 1e9;
    // curl exits nonzero on transport errors, and GNU time passes that exit status on. HTTP error
    // statuses do not change the exit code without --fail, hence the per-line status check below.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail(QStringLiteral("curl failed with status %1").arg(status));

    QFile out(codes);
    if (!out.open(QIODevice::ReadOnly)) fail(QStringLiteral("no status codes from curl"));
    const QList<QByteArray> statuses = out.readAll().trimmed().split('\n');
    // Exactly one status line per request: 1 create plus kChunks PUTs, i.e. 257.
    if (statuses.size() != kChunks + 1)
        fail(QStringLiteral("curl made %1 requests, not %2").arg(statuses.size()).arg(kChunks + 1));
    for (const QByteArray &s : statuses)
        if (s.trimmed() != "200" && s.trimmed() != "201")
            fail(QStringLiteral("curl got status %1").arg(QString::fromLatin1(s)));

    QFile answer(created);
    if (!answer.open(QIODevice::ReadOnly)) fail(QStringLiteral("no create answer from curl"));
    // This is the id of the upload curl itself created, read from the response body it saved.
    const QString extra =
        jsonStr(QJsonDocument::fromJson(answer.readAll()).object().value(QLatin1String("id")));
    if (extra.isEmpty()) fail(QStringLiteral("curl's create gave no upload id"));
    // Cancels curl's own upload, which never received data, so no unfinished upload is left
    // behind.
    testsupport::run(b.api->uploadCancel(extra), kLimitMs);

    QFile report(memory);
    if (!report.open(QIODevice::ReadOnly)) fail(QStringLiteral("no memory report from time"));
    // The last line of time's report holds the %M figure, in KiB.
    r.peakKiB = report.readAll().trimmed().split('\n').constLast().toLongLong();
    // toLongLong gives 0 for text that is not a number, so this catches an empty or garbled
    // report.
    if (r.peakKiB <= 0) fail(QStringLiteral("unreadable memory report from time"));
    // Checks the upload made before the timer, the one that received the 256 chunks, not the one
    // curl created.
    checkUploaded(b, path);
    return r;
}

double rate(const Round &r) {
    // MiB per second, e.g. 512 MiB in 4 s gives 128.
    return kFileMiB / r.seconds;
}

int runAll() {
    // The temporary folder, with the source and chunk files, is removed when runAll returns.
    QTemporaryDir workDir;
    if (!workDir.isValid()) fail(QStringLiteral("cannot make a temp folder"));
    testsupport::Server server;
    server.options.recordRequests = false; // bodies kept for assertions would count as our memory
    startTransferServer(server, kChunk);

    Bench b;
    b.server = server.get();
    b.api = server.clientFor(QStringLiteral("demo"));
    // Dereferenced without a check: the "demo" client must already hold a token here.
    b.token = *b.api->token();
    b.work = workDir.path();
    b.driveDir = server.driveRoot();
    b.chunkDir = b.work + QStringLiteral("/chunks");
    // The result is not checked; a folder that could not be made surfaces when writeSource opens
    // the first chunk file.
    QDir().mkpath(b.chunkDir);
    b.source = b.work + QStringLiteral("/source.bin");
    b.sourceSha = writeSource(b.source, b.chunkDir);
    // The upload queue uses the same client as curl's create and cancel calls, so both go through
    // the same account.
    UploadManager::instance()->setClient(b.api);

    say(QStringLiteral("load average at start: %1").arg(loadAverage()));
    say(QStringLiteral("upload of a %1 MiB file in %2 chunks of 2 MiB; client = the upload "
                       "queue from enqueue to completed, curl = one keep-alive process")
            .arg(kFileMiB)
            .arg(kChunks));
    std::vector<Round> client;
    std::vector<Round> curl;
    std::vector<double> ratios;
    // Round 0 warms the server, the disk cache and both clients up and is not counted.
    for (int round = 0; round <= kRounds; ++round) {
        const Round c = clientRound(b, round);
        // The client and curl rounds run back to back, so each ratio compares runs made under
        // nearly the same load.
        const Round k = curlRound(b, round);
        const QString label =
            round > 0 ? QStringLiteral("round %1").arg(round) : QStringLiteral("warm-up");
        say(QStringLiteral("  %1  client %2 s %3 MiB/s, peak %4 (+%5 over %6)")
                .arg(label)
                .arg(c.seconds, 0, 'f', 3)
                .arg(rate(c), 7, 'f', 1)
                .arg(mib(c.peakKiB), mib(c.peakKiB - c.rssBeforeKiB), mib(c.rssBeforeKiB)));
        say(QStringLiteral("  %1  curl   %2 s %3 MiB/s, peak %4   ratio %5")
                .arg(label)
                .arg(k.seconds, 0, 'f', 3)
                .arg(rate(k), 7, 'f', 1)
                .arg(mib(k.peakKiB))
                .arg(rate(c) / rate(k), 0, 'f', 3));
        // Round 0 is printed but kept out of every figure below.
        if (round == 0) continue;
        client.push_back(c);
        curl.push_back(k);
        ratios.push_back(rate(c) / rate(k));
    }
    // The queue is reset and the server stopped before the summary; only the collected Rounds are
    // used after this.
    UploadManager::instance()->reset();
    server.tearDown();

    std::vector<double> clientSeconds;
    std::vector<double> curlSeconds;
    qint64 clientPeak = 0;
    qint64 clientGrowth = 0;
    qint64 curlPeak = 0;
    for (const Round &r : client) {
        clientSeconds.push_back(r.seconds);
        clientPeak = std::max(clientPeak, r.peakKiB);
        // Growth is the largest rise over a round's starting VmRSS, which isolates the upload from
        // the process's base size.
        clientGrowth = std::max(clientGrowth, r.peakKiB - r.rssBeforeKiB);
    }
    for (const Round &r : curl) {
        curlSeconds.push_back(r.seconds);
        curlPeak = std::max(curlPeak, r.peakKiB);
    }
    const double clientMedian = median(clientSeconds);
    const double curlMedian = median(curlSeconds);
    // rate is kFileMiB / seconds, so the ratio of median seconds equals client rate over curl rate
    // at the medians, e.g. curl 4 s and client 5 s give 0.8. This differs from the median of
    // per-round ratios used for the target.
    const double ratio = curlMedian / clientMedian; // rates: client / curl
    say(QString());
    say(QStringLiteral("%1 %2 %3 %4")
            .arg(QStringLiteral("median of %1 rounds").arg(kRounds), -24)
            .arg(QStringLiteral("client"), 10)
            .arg(QStringLiteral("curl"), 10)
            .arg(QStringLiteral("client/curl"), 12));
    say(QStringLiteral("%1 %2 %3")
            .arg(QStringLiteral("seconds"), -24)
            .arg(clientMedian, 10, 'f', 3)
            .arg(curlMedian, 10, 'f', 3));
    say(QStringLiteral("%1 %2 %3 %4")
            .arg(QStringLiteral("MiB/s"), -24)
            .arg(kFileMiB / clientMedian, 10, 'f', 1)
            .arg(kFileMiB / curlMedian, 10, 'f', 1)
            .arg(ratio, 12, 'f', 3));
    say(QStringLiteral("%1 %2 %3")
            .arg(QStringLiteral("peak memory"), -24)
            .arg(mib(clientPeak), 10)
            .arg(mib(curlPeak), 10));
    say(QStringLiteral("client: this process's peak (server included), at most +%1 over its "
                       "size before the upload; curl: its whole peak. Rate ratio per round: "
                       "median %2, worst %3.")
            .arg(mib(clientGrowth))
            .arg(median(ratios), 0, 'f', 3)
            .arg(*std::min_element(ratios.begin(), ratios.end()), 0, 'f', 3));
    say(QStringLiteral("every copy on the server matched the source's SHA-256 %1")
            .arg(QString::fromLatin1(b.sourceSha.left(16))));
    say(QStringLiteral("load average at end: %1").arg(loadAverage()));
    // Each round's pair ran back to back, so its ratio shares the machine's load of the moment.
    say(QStringLiteral("target: median round ratio at least %1: %2")
            .arg(kTarget, 0, 'f', 2)
            .arg(median(ratios) >= kTarget ? QStringLiteral("met") : QStringLiteral("MISSED")));
    return 0;
}

} // namespace

// QCoreApplication must exist for the event loops, timers and queued signals the rounds use. Any
// std::exception out of runAll is printed, and the exit code is 1.
int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    try {
        return runAll();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_uploads: %s\n", e.what());
        return 1;
    }
}
