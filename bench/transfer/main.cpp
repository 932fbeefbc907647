// Upload and download speed of the client next to curl, both against the same in-process
// reference server over loopback, plus the memory a streamed download costs.

#include "apiclient.h"
#include "benchserver.h"
#include "benchutil.h"
#include "coro.h"
#include "json.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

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

// Declared here so that posix_spawn can hand this process's own environment to curl and to time.
extern char **environ;

namespace {

using namespace benchutil;

constexpr qint64 kMiB = 1 << 20;
constexpr qint64 kChunk = 2 * kMiB;
constexpr int kChunks = 200;
// 2 MiB times 200 gives 419,430,400 bytes, the exact size each upload is created with and must
// reach.
constexpr qint64 kUploadSize = kChunk * kChunks;
constexpr qint64 kDownloadSize = 1024 * kMiB;
constexpr int kUploadRounds = 5;
constexpr int kDownloadRounds = 3;
// 900,000 ms, the limit handed to testsupport::run for every coroutine the benchmark drives.
constexpr int kLimitMs = 15 * 60 * 1000;
// Absolute paths because posix_spawn, unlike posix_spawnp, does not search PATH; args[0] is used
// as the program path itself.
const char *const kCurl = "/usr/bin/curl";
const char *const kTime = "/usr/bin/time";

// Wall time from just before the spawn until the child is reaped, and whatever the child wrote to
// its standard output.
struct ChildRun {
    double seconds = 0;
    QByteArray out;
};

// Runs a program with its standard output in a file.
ChildRun runChild(const QStringList &args, const QString &outFile) {
    // The strings are all stored before any pointer is taken, because a push_back that grows
    // storage could move them and leave earlier data() pointers dangling.
    std::vector<std::string> storage;
    for (const QString &a : args)
        storage.push_back(a.toStdString());
    std::vector<char *> argv;
    for (std::string &s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    const std::string outPath = outFile.toStdString();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, fd 1 is opened on outFile, truncated, with mode 0600, so the -w status lines
    // land there.
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);

    // The timer starts before the spawn, so the seconds include the child's start-up and exit.
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) fail(QStringLiteral("cannot start %1").arg(args.value(0)));
    int status = 0;
    // Blocks until the child ends; any other return from waitpid aborts the benchmark.
    if (waitpid(pid, &status, 0) != pid) fail(QStringLiteral("waitpid failed"));
    ChildRun run;
    run.seconds = timer.nsecsElapsed() / 1e9;
    // A nonzero exit or a death by signal throws, so a failed curl run never counts as a timing.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail(QStringLiteral("%1 failed with status %2").arg(args.value(0)).arg(status));
    QFile out(outFile);
    // If the file cannot be read, out stays empty and checkCodes then fails, on the count or on
    // the empty code.
    if (out.open(QIODevice::ReadOnly)) run.out = out.readAll();
    return run;
}

// Every code curl wrote with -w must be one of the accepted ones, and there must be count.
void checkCodes(const QByteArray &out, int count, const QList<QByteArray> &accepted) {
    // -w prints one code per request, each ending in a newline; trimming drops the last newline so
    // 200 requests give 200 items.
    const QList<QByteArray> codes = out.trimmed().split('\n');
    if (codes.size() != count)
        fail(QStringLiteral("curl made %1 requests, not %2").arg(codes.size()).arg(count));
    for (const QByteArray &code : codes) {
        if (!accepted.contains(code.trimmed()))
            fail(QStringLiteral("curl got status %1").arg(QString::fromLatin1(code)));
    }
}

// One SHA-256 over the reads at each offset, taken in order; a read near the end may be shorter
// than 1 MiB and is hashed as it is.
QByteArray sampleHash(const QString &file, const QList<qint64> &offsets) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) fail(QStringLiteral("cannot open %1").arg(file));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (qint64 offset : offsets) {
        if (!f.seek(offset)) fail(QStringLiteral("cannot seek %1").arg(file));
        hash.addData(f.read(kMiB));
    }
    return hash.result().toHex();
}

// Size and three 1 MiB samples (start, an odd middle offset, end) must match the source.
void checkCopy(const QString &source, const QString &copy) {
    const qint64 size = QFileInfo(copy).size();
    if (size != kDownloadSize)
        fail(QStringLiteral("%1 has %2 bytes, not %3").arg(copy).arg(size).arg(kDownloadSize));
    // For 1 GiB these are 0, 536,883,257 and 1,072,693,248; the middle one is not on a MiB
    // boundary, so it spans two stamped blocks.
    const QList<qint64> offsets{0, kDownloadSize / 2 + 12345, kDownloadSize - kMiB};
    if (sampleHash(source, offsets) != sampleHash(copy, offsets))
        fail(QStringLiteral("%1 differs from the source").arg(copy));
}

// A 1 GiB file of one random MiB repeated, each copy stamped with its index so that a
// misplaced block shows up.
void writeBigFile(const QString &file) {
    // fillRange writes 262,144 quint32 words, the whole MiB, once; only the first 8 bytes change
    // per copy.
    QByteArray block(kMiB, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(block.data()),
                                          block.size() / sizeof(quint32));
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail(QStringLiteral("cannot write %1").arg(file));
    // 1024 iterations; memcpy puts the index i in the block's first 8 bytes before each write.
    for (qint64 i = 0; i < kDownloadSize / kMiB; ++i) {
        std::memcpy(block.data(), &i, sizeof i);
        if (f.write(block) != block.size()) fail(QStringLiteral("cannot write %1").arg(file));
    }
}

QCoro::Task<QString> createUpload(ApiClient *api, QString path) {
    // A missing id turns into an empty string and fails here, before any chunk is sent.
    const QString id = (co_await api->uploadCreate(path, kUploadSize, QDateTime())).id.value_or(QString());
    if (id.isEmpty()) fail(QStringLiteral("the server gave no upload id"));
    co_return id;
}

// Sends the chunks one after another, awaiting each answer, so only one request is in flight; the
// timer leaves out creating the upload.
QCoro::Task<double> sendChunks(ApiClient *api, QString id, QByteArray chunk) {
    QElapsedTimer timer;
    timer.start();
    UploadAnswer answer;
    for (int i = 0; i < kChunks; ++i) {
        answer = co_await api->uploadChunk(id, i * kChunk, chunk);
        // The server's offset must equal the bytes sent so far, e.g. 2,097,152 after chunk 0 and
        // 419,430,400 after chunk 199.
        if (answer.offset.value_or(0) != (i + 1) * kChunk)
            fail(QStringLiteral("chunk %1: the server holds %2 bytes")
                     .arg(i)
                     .arg(answer.offset.value_or(0)));
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    // Only the answer to the last chunk has to report the upload as done.
    if (!answer.done)
        fail(QStringLiteral("the upload did not finish"));
    co_return seconds;
}

struct Bench {
    devserver::DevServer *server = nullptr;
    ApiClient *api = nullptr;
    QString token;
    QString work;     // temp folder of the benchmark's own files
    QString driveDir; // the user's drive on the server's disk
};

// The finished upload must be a file of the whole size; it is removed to spare the disk.
void checkUploaded(const Bench &b, const QString &path) {
    // path begins with "/bench/", so it is appended straight to the drive folder on disk.
    const QString file = b.driveDir + path;
    const qint64 size = QFileInfo(file).size();
    if (size != kUploadSize)
        fail(QStringLiteral("%1 has %2 bytes, not %3").arg(path).arg(size).arg(kUploadSize));
    QFile::remove(file);
}

double clientUploadRound(const Bench &b, const QByteArray &chunk, int round) {
    const QString path = QStringLiteral("/bench/client-%1.bin").arg(round);
    // Creating the upload is not timed; only sendChunks' own measurement is returned.
    const QString id = testsupport::run(createUpload(b.api, path), kLimitMs);
    const double seconds = testsupport::run(sendChunks(b.api, id, chunk), kLimitMs);
    checkUploaded(b, path);
    // The server's request log is cleared after each upload round, so it does not grow over the
    // rounds.
    b.server->clearRequests();
    return seconds;
}

// One curl process makes all 200 PUTs on a kept-alive connection, so its start-up is paid once and
// included in the time.
double curlUploadRound(const Bench &b, const QString &chunkFile, int round) {
    const QString path = QStringLiteral("/bench/curl-%1.bin").arg(round);
    const QString id = testsupport::run(createUpload(b.api, path), kLimitMs);
    // --upload-file reads each body while sending it, as the client does; --data-binary @file
    // would load all 200 bodies while parsing the command line, before the first request.
    QStringList args{QString::fromLatin1(kCurl)};
    for (int i = 0; i < kChunks; ++i) {
        // --next starts a new request, and the per-request options must be repeated for each one.
        if (i > 0) args << QStringLiteral("--next");
        // Each PUT names its byte offset, i * kChunk, in the query, as the client does.
        const QUrl url = b.api->uri(QStringLiteral("/api/v1/uploads/") + id,
                                    {{QStringLiteral("offset"), i * kChunk}});
        args << QStringLiteral("-sS") << QStringLiteral("-X") << QStringLiteral("PUT")
             << QStringLiteral("--upload-file") << chunkFile << QStringLiteral("-H")
             << QStringLiteral("Expect:") << QStringLiteral("-H")
             << QStringLiteral("Content-Type: application/octet-stream") << QStringLiteral("-H")
             << QStringLiteral("Authorization: Bearer ") + b.token << QStringLiteral("-o")
             << QStringLiteral("/dev/null") << QStringLiteral("-w")
             << QStringLiteral("%{http_code}\\n") << url.toString(QUrl::FullyEncoded);
    }
    const ChildRun run = runChild(args, b.work + QStringLiteral("/curl-upload.out"));
    // Intermediate chunks may answer 200 and the last 201; any other code, or a count other than
    // 200, fails the run.
    checkCodes(run.out, kChunks, {"200", "201"});
    checkUploaded(b, path);
    b.server->clearRequests();
    return run.seconds;
}

// For curl, rssBeforeKiB stays 0 and peakKiB is curl's whole peak as GNU time reports it.
struct DownloadRun {
    double seconds = 0;
    qint64 rssBeforeKiB = 0; // client only: the process before the download
    qint64 peakKiB = 0;
};

DownloadRun clientDownloadRound(const Bench &b, const QString &source) {
    const QString target = b.work + QStringLiteral("/client-download.bin");
    // Cleared before the download, whereas the upload rounds clear the log after.
    b.server->clearRequests();
    DownloadRun run;
    // Resetting first makes the VmHWM read after the download cover only this download, with the
    // in-process server's memory included.
    resetPeak();
    run.rssBeforeKiB = statusKiB("VmRSS");
    QElapsedTimer timer;
    timer.start();
    // The progress callback ignores its values and the cancel check always answers false, so the
    // download runs to its end.
    testsupport::run(
        b.api->downloadTo(
            QStringLiteral("/big.bin"), target, [](qint64, qint64) {}, [] { return false; }),
        kLimitMs);
    run.seconds = timer.nsecsElapsed() / 1e9;
    run.peakKiB = statusKiB("VmHWM");
    checkCopy(source, target);
    QFile::remove(target);
    return run;
}

DownloadRun curlDownloadRound(const Bench &b, const QString &source) {
    const QString target = b.work + QStringLiteral("/curl-download.bin");
    const QString memory = b.work + QStringLiteral("/curl-download.mem");
    // GNU time reports curl's own peak: a child spawned straight from this process would
    // inherit the big process's high-water mark in its rusage.
    const QStringList args{
        QString::fromLatin1(kTime),
        QStringLiteral("-f"),
        QStringLiteral("%M"),
        QStringLiteral("-o"),
        memory,
        QString::fromLatin1(kCurl),
        QStringLiteral("-sS"),
        QStringLiteral("-H"),
        QStringLiteral("Authorization: Bearer ") + b.token,
        QStringLiteral("-o"),
        target,
        QStringLiteral("-w"),
        QStringLiteral("%{http_code}\\n"),
        b.api->downloadUri(QStringLiteral("/big.bin")).toString(QUrl::FullyEncoded)};
    // time inherits fd 1, so curl's -w status line lands in this file, while the body goes to
    // target and time's report to the memory file.
    const ChildRun child = runChild(args, b.work + QStringLiteral("/curl-download.out"));
    checkCodes(child.out, 1, {"200"});
    checkCopy(source, target);
    QFile::remove(target);
    b.server->clearRequests();
    QFile report(memory);
    if (!report.open(QIODevice::ReadOnly)) fail(QStringLiteral("no memory report from time"));
    // %M is the maximum resident size in KiB; only the last line of the report is read as that
    // figure.
    const qint64 peak = report.readAll().trimmed().split('\n').constLast().toLongLong();
    if (peak <= 0) fail(QStringLiteral("unreadable memory report from time"));
    return {child.seconds, 0, peak};
}

int runAll() {
    QTemporaryDir workDir;
    if (!workDir.isValid()) fail(QStringLiteral("cannot make a temp folder"));
    testsupport::Server server;
    // The server asks for chunks of kChunk, matching the 2 MiB bodies both uploaders send.
    startTransferServer(server, kChunk);

    Bench b;
    b.server = server.get();
    const std::shared_ptr<ApiClient> api = server.clientFor(QStringLiteral("demo"));
    b.api = api.get();
    // The token goes to curl as a Bearer header, so both clients use the same account.
    b.token = *api->token();
    b.work = workDir.path();
    b.driveDir = server.driveRoot();

    // Upload: the same 200 chunks from the client and from one keep-alive curl process.
    QByteArray chunk(kChunk, Qt::Uninitialized);
    // One random chunk is made once and sent as every one of the 200 bodies, by the client from
    // memory and by curl from chunkFile.
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(chunk.data()),
                                          chunk.size() / sizeof(quint32));
    const QString chunkFile = b.work + QStringLiteral("/chunk.bin");
    {
        QFile f(chunkFile);
        if (!f.open(QIODevice::WriteOnly) || f.write(chunk) != chunk.size())
            fail(QStringLiteral("cannot write the chunk"));
    }
    say(QStringLiteral("load average at start: %1").arg(loadAverage()));
    say(QStringLiteral("upload: %1 sequential PUTs of 2 MiB (400 MiB)").arg(kChunks));
    std::vector<double> clientUp;
    std::vector<double> curlUp;
    // Round 0 warms the server, the disk and both clients up and is not counted. Who goes
    // first alternates so that neither always meets the other's leftovers.
    for (int round = 0; round <= kUploadRounds; ++round) {
        for (int turn = 0; turn < 2; ++turn) {
            // Curl goes first in even rounds and the client in odd ones: round 0 is curl then
            // client, round 1 client then curl.
            const bool client = (turn == 0) == (round % 2 == 1);
            const double seconds =
                client ? clientUploadRound(b, chunk, round) : curlUploadRound(b, chunkFile, round);
            // Warm-up times are printed but not stored, leaving 5 samples per side.
            if (round > 0) (client ? clientUp : curlUp).push_back(seconds);
            say(QStringLiteral("  %1  %2 %3 s")
                    .arg(round > 0 ? QStringLiteral("round %1").arg(round)
                                   : QStringLiteral("warm-up"))
                    .arg(client ? QStringLiteral("client") : QStringLiteral("curl  "))
                    .arg(seconds, 0, 'f', 3));
        }
    }
    // The server's freed request bodies stay with the allocator; hand them back so that the
    // download starts from the memory the process really uses.
    malloc_trim(0);

    // Download: 1 GiB streamed to a file by the client and by curl.
    const QString source = b.driveDir + QStringLiteral("/big.bin");
    writeBigFile(source);
    say(QStringLiteral("download: 1 GiB file"));
    std::vector<double> clientDown;
    std::vector<double> curlDown;
    qint64 clientPeak = 0;
    qint64 clientGrowth = 0;
    qint64 curlPeak = 0;
    // No warm-up and a fixed order here: in each of the 3 rounds the client downloads first, then
    // curl.
    for (int round = 1; round <= kDownloadRounds; ++round) {
        const DownloadRun c = clientDownloadRound(b, source);
        clientDown.push_back(c.seconds);
        clientPeak = std::max(clientPeak, c.peakKiB);
        // The largest growth over the rounds is kept, as is the largest process peak.
        clientGrowth = std::max(clientGrowth, c.peakKiB - c.rssBeforeKiB);
        say(QStringLiteral("  round %1  client %2 s, RSS before %3, peak %4 (+%5)")
                .arg(round)
                .arg(c.seconds, 0, 'f', 3)
                .arg(mib(c.rssBeforeKiB), mib(c.peakKiB), mib(c.peakKiB - c.rssBeforeKiB)));
        const DownloadRun k = curlDownloadRound(b, source);
        curlDown.push_back(k.seconds);
        curlPeak = std::max(curlPeak, k.peakKiB);
        say(QStringLiteral("  round %1  curl   %2 s, peak %3")
                .arg(round)
                .arg(k.seconds, 0, 'f', 3)
                .arg(mib(k.peakKiB)));
    }
    // The source is deleted before teardown, so the 1 GiB file does not stay on disk.
    QFile::remove(source);
    server.tearDown();

    // Above 1 the client is slower; e.g. medians of 23 s and 20 s give 1.15.
    const double upRatio = median(clientUp) / median(curlUp);
    const double downRatio = median(clientDown) / median(curlDown);
    say(QString());
    // Negative widths left-align the labels in 22 columns; the numbers are right-aligned in 10 or
    // 12.
    say(QStringLiteral("%1 %2 %3 %4")
            .arg(QStringLiteral("median"), -22)
            .arg(QStringLiteral("client"), 10)
            .arg(QStringLiteral("curl"), 10)
            .arg(QStringLiteral("client/curl"), 12));
    say(QStringLiteral("%1 %2 %3 %4")
            .arg(QStringLiteral("upload 400 MiB, s"), -22)
            .arg(median(clientUp), 10, 'f', 3)
            .arg(median(curlUp), 10, 'f', 3)
            .arg(upRatio, 12, 'f', 3));
    say(QStringLiteral("%1 %2 %3 %4")
            .arg(QStringLiteral("download 1 GiB, s"), -22)
            .arg(median(clientDown), 10, 'f', 3)
            .arg(median(curlDown), 10, 'f', 3)
            .arg(downRatio, 12, 'f', 3));
    say(QStringLiteral("%1 %2 %3")
            .arg(QStringLiteral("download peak memory"), -22)
            .arg(QStringLiteral("+") + mib(clientGrowth), 10)
            .arg(mib(curlPeak), 10));
    say(QStringLiteral("client: growth of this process's peak over its size before the download "
                       "(server included); process peak %1. curl: its whole peak.")
            .arg(mib(clientPeak)));
    say(QStringLiteral("load average at end: %1").arg(loadAverage()));
    // The target holds only for the upload ratio; met at exactly 1.15, MISSED above it.
    say(QStringLiteral("upload target: client within 1.15 x curl: %1")
            .arg(upRatio <= 1.15 ? QStringLiteral("met") : QStringLiteral("MISSED")));
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    // Every check calls fail, which throws std::runtime_error; it is caught here and the program
    // exits with status 1.
    try {
        return runAll();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_transfer: %s\n", e.what());
        return 1;
    }
}
