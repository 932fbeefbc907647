// Many small files through the upload queue with the uploads screen open, as when a folder of
// photos is dropped: 2,000 and 10,000 files of 1 KiB, enqueued at once through the same call
// as the file dialog and drops, next to a libcurl driver replaying the same create and chunk
// requests on two keep-alive connections. Each side gets a fresh reference server in this
// process with its data on tmpfs; the sides alternate for a number of rounds (client,
// reference, client, ...), so a change in the machine's load touches both sides of a pair
// alike. Reported: each pair's rate ratio and their median; for the median pair the rate, CPU
// of each side, per-file cost in the first and last tenth, the enqueue call, the longest
// event-loop stall, stat calls per file; memory per queued task from the first round.
// With --enqueue N: only the enqueue call of N files (time, longest stall, memory per task).
// With --client-only: the client's side alone, once, for a profiler: its upload phase is the
// function uploadPhase (valgrind --tool=callgrind --toggle-collect='*uploadPhase*').
// bench_many_uploads [--files N[,N...]] [--bytes B] [--latency-ms N] [--queue-alone]
//                    [--rounds N] [--client-only] [--enqueue N]

#include "apiclient.h"
#include "benchutil.h"
#include "coro.h"
#include "entries/fileactions.h"
#include "json.h"
#include "paths.h"
#include "platform.h"
#include "qmlharness.h"
#include "signedin.h"
#include "uploadmanager.h"

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace benchutil;

// Stat calls on the benchmark's source files, by path or by an open descriptor, counted
// wherever they come from in this process (Qt calls these through the C library). A
// descriptor's file is told by its device and inode, which the call itself answers: asking
// the system for its path would cost every stat of every thread (the server's included) a
// further system call while the client runs.
namespace statcount {
std::atomic<bool> on{false};
std::atomic<long> calls{0};
char prefix[512];
size_t prefixLength = 0;
// The source files' device and inodes, filled before counting starts and only read after.
dev_t device = 0;
std::vector<ino_t> inodes; // sorted

bool inSource(const char *path) {
    return path && prefixLength > 0 && std::strncmp(path, prefix, prefixLength) == 0;
}

bool isSource(dev_t dev, ino_t ino) {
    return dev == device && std::binary_search(inodes.begin(), inodes.end(), ino);
}

void byPath(const char *path) {
    if (on.load(std::memory_order_relaxed) && inSource(path)) ++calls;
}

// After a call on a descriptor that succeeded.
template <typename Stat> void byFd(int result, const Stat &st) {
    if (result == 0 && on.load(std::memory_order_relaxed) && isSource(st.st_dev, st.st_ino))
        ++calls;
}

void byFdx(int result, const struct statx &st) {
    if (result == 0 && on.load(std::memory_order_relaxed) &&
        isSource(makedev(st.stx_dev_major, st.stx_dev_minor), st.stx_ino))
        ++calls;
}

template <typename F> F real(const char *name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// Notes the files of the folder at path (and its prefix) as the ones to count.
void watch(const QByteArray &dirPrefix, const QStringList &paths) {
    std::snprintf(prefix, sizeof prefix, "%s", dirPrefix.constData());
    prefixLength = std::strlen(prefix);
    inodes.clear();
    for (const QString &path : paths) {
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) != 0) continue;
        device = st.st_dev;
        inodes.push_back(st.st_ino);
    }
    std::sort(inodes.begin(), inodes.end());
}
} // namespace statcount

extern "C" {
int statx(int dirfd, const char *path, int flags, unsigned int mask, struct statx *buf) noexcept {
    static const auto next =
        statcount::real<int (*)(int, const char *, int, unsigned int, struct statx *)>("statx");
    if ((flags & AT_EMPTY_PATH) && !*path) {
        const int result = next(dirfd, path, flags, mask, buf);
        statcount::byFdx(result, *buf);
        return result;
    }
    statcount::byPath(path);
    return next(dirfd, path, flags, mask, buf);
}
int stat(const char *path, struct stat *buf) noexcept {
    static const auto next = statcount::real<int (*)(const char *, struct stat *)>("stat");
    statcount::byPath(path);
    return next(path, buf);
}
int stat64(const char *path, struct stat64 *buf) noexcept {
    static const auto next = statcount::real<int (*)(const char *, struct stat64 *)>("stat64");
    statcount::byPath(path);
    return next(path, buf);
}
int lstat(const char *path, struct stat *buf) noexcept {
    static const auto next = statcount::real<int (*)(const char *, struct stat *)>("lstat");
    statcount::byPath(path);
    return next(path, buf);
}
int lstat64(const char *path, struct stat64 *buf) noexcept {
    static const auto next = statcount::real<int (*)(const char *, struct stat64 *)>("lstat64");
    statcount::byPath(path);
    return next(path, buf);
}
int fstat(int fd, struct stat *buf) noexcept {
    static const auto next = statcount::real<int (*)(int, struct stat *)>("fstat");
    const int result = next(fd, buf);
    statcount::byFd(result, *buf);
    return result;
}
int fstat64(int fd, struct stat64 *buf) noexcept {
    static const auto next = statcount::real<int (*)(int, struct stat64 *)>("fstat64");
    const int result = next(fd, buf);
    statcount::byFd(result, *buf);
    return result;
}
int fstatat(int dirfd, const char *path, struct stat *buf, int flags) noexcept {
    static const auto next =
        statcount::real<int (*)(int, const char *, struct stat *, int)>("fstatat");
    if ((flags & AT_EMPTY_PATH) && !*path) {
        const int result = next(dirfd, path, buf, flags);
        statcount::byFd(result, *buf);
        return result;
    }
    statcount::byPath(path);
    return next(dirfd, path, buf, flags);
}
int fstatat64(int dirfd, const char *path, struct stat64 *buf, int flags) noexcept {
    static const auto next =
        statcount::real<int (*)(int, const char *, struct stat64 *, int)>("fstatat64");
    if ((flags & AT_EMPTY_PATH) && !*path) {
        const int result = next(dirfd, path, buf, flags);
        statcount::byFd(result, *buf);
        return result;
    }
    statcount::byPath(path);
    return next(dirfd, path, buf, flags);
}
}

namespace {

constexpr int kLimitMs = 60 * 60 * 1000;
const char *const kReferenceThread = "reference";

// CPU seconds of this process's threads: the client's (the GUI thread and Qt's named
// threads), the reference driver's, and the rest (the server's unnamed workers).
struct CpuSplit {
    double client = 0;
    double reference = 0;
    double server = 0;
};

CpuSplit cpuNow() {
    CpuSplit split;
    const long ticks = sysconf(_SC_CLK_TCK);
    const QString self = QString::number(::getpid());
    QFile commFile(QStringLiteral("/proc/self/comm"));
    QByteArray processName;
    if (commFile.open(QIODevice::ReadOnly)) processName = commFile.readAll().trimmed();
    const QStringList tids =
        QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &tid : tids) {
        QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(tid));
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(tid));
        if (!stat.open(QIODevice::ReadOnly) || !comm.open(QIODevice::ReadOnly)) continue;
        const QByteArray line = stat.readAll();
        const QByteArray name = comm.readAll().trimmed();
        // Fields after the command's closing parenthesis: state is the 3rd, utime the 14th.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 13) continue;
        const double seconds =
            double(fields.at(11).toLongLong() + fields.at(12).toLongLong()) / double(ticks);
        if (name == kReferenceThread)
            split.reference += seconds;
        else if (tid == self || name != processName)
            split.client += seconds;
        else
            split.server += seconds;
    }
    return split;
}

double cpuSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

struct Source {
    QString dir;
    QStringList paths;
    std::vector<QByteArray> bytes; // what each file holds, for the reference's bodies
    QDateTime mtime;
    qint64 namesBytes = 0; // the UTF-16 of every local path and name the queue keeps
};

Source makeSource(const QString &root, int files, int bytes) {
    Source s;
    s.dir = root;
    if (!QDir().mkpath(root)) fail(QStringLiteral("cannot make %1").arg(root));
    s.paths.reserve(files);
    for (int i = 0; i < files; ++i) {
        const QString name = QStringLiteral("IMG_%1.jpg").arg(i, 5, 10, QLatin1Char('0'));
        const QString path = root + u'/' + name;
        QByteArray body(bytes, char('a' + i % 26));
        std::memcpy(body.data(), &i, std::min<size_t>(sizeof i, size_t(bytes)));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(body) != body.size())
            fail(QStringLiteral("cannot write %1").arg(path));
        f.close();
        s.paths.append(path);
        s.bytes.push_back(body);
        s.namesBytes += (path.size() + name.size()) * 2;
    }
    s.mtime = QFileInfo(s.paths.constFirst()).lastModified();
    return s;
}

struct Tenths {
    double first = 0; // ms per file over the first tenth of completions
    double last = 0;  // and over the last tenth
};

Tenths tenthsOf(std::vector<double> doneAt) {
    std::sort(doneAt.begin(), doneAt.end());
    const size_t n = doneAt.size();
    const size_t tenth = std::max<size_t>(1, n / 10);
    Tenths t;
    t.first = doneAt[tenth - 1] * 1000.0 / double(tenth);
    t.last = (doneAt[n - 1] - doneAt[n - 1 - tenth]) * 1000.0 / double(tenth);
    return t;
}

struct SideResult {
    double seconds = 0;
    double cpu = 0;
    double serverCpu = 0;
    Tenths tenths;
    // Client only.
    double enqueueMs = 0;
    double enqueueStallMs = 0;
    double stallMs = 0;
    double statsPerFile = 0;
    double bytesPerTask = 0;
    int frames = 0; // drawn while the queue ran
};

// The longest gap between the ticks of a 5 ms timer on the GUI thread: fine enough for stalls
// of tens of milliseconds, and few enough wake-ups not to weigh on the rate it runs beside.
class StallMeter {
public:
    StallMeter() {
        m_ticker.setTimerType(Qt::PreciseTimer);
        m_ticker.setInterval(5);
        QObject::connect(&m_ticker, &QTimer::timeout, [this] { tick(); });
    }
    void start() {
        m_clock.start();
        m_last = 0;
        m_longest = 0;
        m_ticker.start();
    }
    void stop() {
        tick();
        m_ticker.stop();
    }
    void restartWindow() { m_longest = 0; }
    double longestMs() const { return m_longest / 1e6; }

private:
    void tick() {
        const qint64 now = m_clock.nsecsElapsed();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }
    QTimer m_ticker;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

// A long list becomes tasks a slice per turn of the event loop: the call has ended when the
// queue holds them all.
void waitUntilQueued(int files) {
    while (UploadManager::instance()->taskCount() < files)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

int latencyMs = 0; // added to every upload request by the server, as a network and a busier
                   // server would

std::unique_ptr<testsupport::SignedIn> freshServer() {
    auto server = std::make_unique<testsupport::SignedIn>();
    server->options.recordRequests = false;
    // No quota: the server's own accounting stays out of the figure.
    server->addAccount(QStringLiteral("demo"), QStringLiteral("demo")).quota = 0;
    server->account.device = QStringLiteral("bench");
    if (!server->start()) fail(QStringLiteral("the server did not start"));
    if (latencyMs > 0) {
        devserver::Fault slow;
        slow.kind = devserver::Fault::Kind::StallHead;
        slow.pathPrefix = QStringLiteral("/api/v1/uploads");
        slow.times = -1;
        slow.stallMs = latencyMs;
        (*server)->addFault(slow);
    }
    return server;
}

// The enqueue call and the queue's run, apart so that a profiler can collect them alone.
[[gnu::noinline]] void uploadPhase(const std::function<void()> &enqueue, QEventLoop &loop) {
    enqueue();
    if (UploadManager::instance()->activeCount() > 0) loop.exec();
}

SideResult clientSide(testsupport::QmlHarness &qml, const Source &src, const QString &target,
                      bool screen) {
    UploadManager *manager = UploadManager::instance();
    std::vector<double> doneAt;
    doneAt.reserve(src.paths.size());
    QElapsedTimer clock;
    QEventLoop loop;
    QString failure;
    QObject::connect(manager, &UploadManager::completed, &loop,
                     [&](const UploadTaskPtr &) { doneAt.push_back(clock.nsecsElapsed() / 1e9); });
    QObject::connect(manager, &UploadManager::taskChanged, &loop, [&](const UploadTaskPtr &t) {
        if (t->state == UploadState::error && failure.isEmpty())
            failure = t->name + QStringLiteral(": ") + uploadStatusText(*t);
    });
    QObject::connect(manager, &UploadManager::changed, &loop, [&] {
        if (manager->activeCount() == 0 && manager->taskCount() > 0) loop.quit();
    });
    QTimer::singleShot(kLimitMs, &loop, [&] {
        failure = QStringLiteral("not done within the limit");
        loop.quit();
    });

    // The uploads screen open in a shown window, as while the user watches.
    QQuickWindow window;
    std::unique_ptr<QObject> view;
    if (screen) {
        view = qml.create(QStringLiteral("UploadsPageView"), {}, window, {800, 900});
        if (!view) fail(QStringLiteral("no uploads view"));
        window.show();
        if (!QTest::qWaitForWindowExposed(&window)) fail(QStringLiteral("no window"));
    }

    malloc_trim(0);
    const qint64 rssBefore = statusKiB("VmRSS");
    StallMeter stalls;
    SideResult r;
    // What the screen costs is mostly how often it is drawn.
    QObject::connect(&window, &QQuickWindow::frameSwapped, &loop, [&r] { ++r.frames; });
    statcount::calls = 0;
    statcount::on = true;
    const CpuSplit cpu0 = cpuNow();
    stalls.start();
    clock.start();
    qint64 rssQueued = 0;
    int queued = 0;
    uploadPhase(
        [&] {
            queued = testsupport::run(FileActions::enqueueFiles(src.paths, target), kLimitMs);
            waitUntilQueued(queued);
            r.enqueueMs = clock.nsecsElapsed() / 1e6;
            r.enqueueStallMs = stalls.longestMs();
            rssQueued = statusKiB("VmRSS");
            if (queued != src.paths.size()) fail(QStringLiteral("queued %1 files").arg(queued));
        },
        loop);
    r.seconds = clock.nsecsElapsed() / 1e9;
    stalls.stop();
    const CpuSplit cpu1 = cpuNow();
    statcount::on = false;
    if (!failure.isEmpty()) fail(QStringLiteral("client: %1").arg(failure));
    if (doneAt.size() != size_t(src.paths.size()))
        fail(QStringLiteral("client: %1 files completed").arg(doneAt.size()));
    r.stallMs = stalls.longestMs();
    r.cpu = cpu1.client - cpu0.client;
    r.serverCpu = cpu1.server - cpu0.server;
    r.tenths = tenthsOf(doneAt);
    r.statsPerFile = double(statcount::calls) / double(src.paths.size());
    r.bytesPerTask =
        (double(rssQueued - rssBefore) * 1024.0 - double(src.namesBytes)) / double(queued);
    manager->clearFinished();
    return r;
}

size_t collect(char *data, size_t size, size_t count, void *out) {
    static_cast<std::string *>(out)->append(data, size * count);
    return size * count;
}

// One keep-alive connection sending create + chunk for the next file until none is left; base
// is the uploads collection's address.
void referenceWorker(const Source &src, const QString &base, const QByteArray &token,
                     const QString &target, std::atomic<int> &next, std::vector<double> &doneAt,
                     const QElapsedTimer &clock, std::atomic<bool> &failed, std::string &why,
                     double &cpuSeconds) {
    pthread_setname_np(pthread_self(), kReferenceThread);
    CURL *h = curl_easy_init();
    const std::string auth = "Authorization: Bearer " + token.toStdString();
    curl_slist *jsonHeaders = nullptr;
    jsonHeaders = curl_slist_append(jsonHeaders, auth.c_str());
    jsonHeaders = curl_slist_append(jsonHeaders, "Content-Type: application/json");
    jsonHeaders = curl_slist_append(jsonHeaders, "Expect:");
    curl_slist *binHeaders = nullptr;
    binHeaders = curl_slist_append(binHeaders, auth.c_str());
    binHeaders = curl_slist_append(binHeaders, "Content-Type: application/octet-stream");
    binHeaders = curl_slist_append(binHeaders, "Expect:");
    const std::string createUrl = base.toStdString();
    const std::string mtime = isoUtc(src.mtime).toStdString();
    std::string answer;
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &answer);
    for (int i = next++; i < src.paths.size() && !failed; i = next++) {
        const QByteArray &bytes = src.bytes[size_t(i)];
        const QString name = QFileInfo(src.paths.at(i)).fileName();
        const QByteArray create =
            QJsonDocument(QJsonObject{{QStringLiteral("path"), joinPath(target, name)},
                                      {QStringLiteral("size"), bytes.size()},
                                      {QStringLiteral("mtime"), QString::fromStdString(mtime)},
                                      {QStringLiteral("conflict"), QStringLiteral("rename")}})
                .toJson(QJsonDocument::Compact);
        answer.clear();
        curl_easy_setopt(h, CURLOPT_URL, createUrl.c_str());
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, nullptr);
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, jsonHeaders);
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, create.constData());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, long(create.size()));
        long status = 0;
        if (curl_easy_perform(h) != CURLE_OK ||
            curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK ||
            (status != 200 && status != 201)) {
            why = "create answered " + std::to_string(status) + ": " + answer;
            failed = true;
            break;
        }
        const QString id = jsonStr(
            QJsonDocument::fromJson(QByteArray::fromStdString(answer)).object().value(u"id"));
        // The bytes as the client gets them: read from the file at send time.
        QFile file(src.paths.at(i));
        if (!file.open(QIODevice::ReadOnly)) {
            why = "cannot open a source file";
            failed = true;
            break;
        }
        const QByteArray body = file.read(bytes.size());
        file.close();
        const std::string chunkUrl = (base + u'/' + id + QStringLiteral("?offset=0")).toStdString();
        answer.clear();
        curl_easy_setopt(h, CURLOPT_URL, chunkUrl.c_str());
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "PUT");
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, binHeaders);
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.constData());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, long(body.size()));
        if (curl_easy_perform(h) != CURLE_OK ||
            curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status != 200 ||
            answer.find("\"done\":true") == std::string::npos) {
            why = "chunk answered " + std::to_string(status) + ": " + answer;
            failed = true;
            break;
        }
        doneAt[size_t(i)] = clock.nsecsElapsed() / 1e9;
    }
    curl_slist_free_all(jsonHeaders);
    curl_slist_free_all(binHeaders);
    curl_easy_cleanup(h);
    timespec spent{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &spent);
    cpuSeconds = double(spent.tv_sec) + double(spent.tv_nsec) / 1e9;
}

SideResult referenceSide(const Source &src, const testsupport::SignedIn &server,
                         const QString &target) {
    const std::shared_ptr<ApiClient> api = server.client();
    // The uploads collection; an upload's own address adds "/<id>".
    const QString base = api->uri(QStringLiteral("/api/v1/uploads")).toString(QUrl::FullyEncoded);
    const QByteArray token = api->token()->toUtf8();
    std::vector<double> doneAt(size_t(src.paths.size()), -1);
    std::atomic<int> next{0};
    std::atomic<bool> failed{false};
    std::string why[2];
    QElapsedTimer clock;
    SideResult r;
    const CpuSplit cpu0 = cpuNow();
    clock.start();
    double cpu[2] = {0, 0};
    std::thread a(referenceWorker, std::cref(src), base, token, target, std::ref(next),
                  std::ref(doneAt), std::cref(clock), std::ref(failed), std::ref(why[0]),
                  std::ref(cpu[0]));
    std::thread b(referenceWorker, std::cref(src), base, token, target, std::ref(next),
                  std::ref(doneAt), std::cref(clock), std::ref(failed), std::ref(why[1]),
                  std::ref(cpu[1]));
    a.join();
    b.join();
    r.seconds = clock.nsecsElapsed() / 1e9;
    if (failed) fail(QStringLiteral("reference: %1").arg(QString::fromStdString(why[0] + why[1])));
    r.cpu = cpu[0] + cpu[1];
    r.serverCpu = cpuNow().server - cpu0.server;
    r.tenths = tenthsOf(doneAt);
    return r;
}

void report(int files, const SideResult &c, const SideResult &k) {
    const double ratio = k.seconds / c.seconds;
    say(QStringLiteral("  %1 %2 %3")
            .arg(QString(), -34)
            .arg(QStringLiteral("client"), 10)
            .arg(QStringLiteral("reference"), 10));
    const auto row = [](const QString &label, double a, double b, int precision) {
        say(QStringLiteral("  %1 %2 %3")
                .arg(label, -34)
                .arg(a, 10, 'f', precision)
                .arg(b, 10, 'f', precision));
    };
    row(QStringLiteral("seconds"), c.seconds, k.seconds, 2);
    row(QStringLiteral("files/s"), files / c.seconds, files / k.seconds, 0);
    row(QStringLiteral("CPU s (own threads)"), c.cpu, k.cpu, 2);
    row(QStringLiteral("CPU ms per file"), c.cpu * 1000 / files, k.cpu * 1000 / files, 3);
    row(QStringLiteral("server CPU s"), c.serverCpu, k.serverCpu, 2);
    row(QStringLiteral("ms per file, first tenth"), c.tenths.first, k.tenths.first, 2);
    row(QStringLiteral("ms per file, last tenth"), c.tenths.last, k.tenths.last, 2);
    say(QStringLiteral("  rate ratio client/reference %1 (target ≥ 0.90: %2); CPU ratio %3 "
                       "(target ≤ 1.5: %4)")
            .arg(ratio, 0, 'f', 3)
            .arg(ratio >= 0.9 ? QStringLiteral("met") : QStringLiteral("MISSED"))
            .arg(c.cpu / std::max(k.cpu, 1e-9), 0, 'f', 2)
            .arg(c.cpu <= 1.5 * k.cpu ? QStringLiteral("met") : QStringLiteral("MISSED")));
    say(QStringLiteral("  enqueue of %1 files: %2 ms, longest stall in it %3 ms (targets "
                       "≤ 100 / ≤ 50)")
            .arg(files)
            .arg(c.enqueueMs, 0, 'f', 1)
            .arg(c.enqueueStallMs, 0, 'f', 1));
    say(QStringLiteral("  longest event-loop stall over the client's run %1 ms (target ≤ 50)")
            .arg(c.stallMs, 0, 'f', 1));
    say(QStringLiteral("  frames drawn while the queue ran %1 (%2 a second)")
            .arg(c.frames)
            .arg(c.frames / c.seconds, 0, 'f', 1));
    say(QStringLiteral("  stat calls per file %1 (target ≤ 3); memory per queued task beyond "
                       "its names %2 B (target ≤ 2048)")
            .arg(c.statsPerFile, 0, 'f', 2)
            .arg(c.bytesPerTask, 0, 'f', 0));
}

// Only the enqueue call for files many files with the uploads screen open: its time, its
// longest stall and the memory per queued task; the queue is dropped after it.
int enqueueOnly(int files, int bytes) {
    if (QDir(QStringLiteral("/dev/shm")).exists()) qputenv("TMPDIR", "/dev/shm");
    QTemporaryDir work;
    if (!work.isValid()) fail(QStringLiteral("cannot make a temp folder"));
    const Source src = makeSource(work.filePath(QStringLiteral("source")), files, bytes);
    auto server = freshServer();
    server->makeDir(QStringLiteral("/Фото"));
    auto qml = std::make_unique<testsupport::QmlHarness>();
    QQuickWindow window;
    std::unique_ptr<QObject> view =
        qml->create(QStringLiteral("UploadsPageView"), {}, window, {800, 900});
    if (!view) fail(QStringLiteral("no uploads view"));
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) fail(QStringLiteral("no window"));
    malloc_trim(0);
    const qint64 rssBefore = statusKiB("VmRSS");
    StallMeter stalls;
    QElapsedTimer clock;
    const double guiCpu0 = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    const double allCpu0 = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    stalls.start();
    clock.start();
    const int queued =
        testsupport::run(FileActions::enqueueFiles(src.paths, QStringLiteral("/Фото")), kLimitMs);
    waitUntilQueued(queued);
    const double ms = clock.nsecsElapsed() / 1e6;
    stalls.stop();
    const double guiCpuMs = (cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - guiCpu0) * 1000;
    const double allCpuMs = (cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - allCpu0) * 1000;
    const qint64 rssQueued = statusKiB("VmRSS");
    if (queued != src.paths.size()) fail(QStringLiteral("queued %1 files").arg(queued));
    const double perTask =
        (double(rssQueued - rssBefore) * 1024.0 - double(src.namesBytes)) / double(queued);
    UploadManager::instance()->reset();
    view.reset();
    say(QStringLiteral("enqueue of %1 files with the uploads screen open (load %2)")
            .arg(files)
            .arg(loadAverage()));
    say(QStringLiteral("  enqueue call %1 ms (target < 1000), longest stall in it %2 ms")
            .arg(ms, 0, 'f', 1)
            .arg(stalls.longestMs(), 0, 'f', 1));
    say(QStringLiteral("  memory per queued task beyond its names %1 B (target ≤ 1024)")
            .arg(perTask, 0, 'f', 0));
    // Less noisy than the time on a busy machine: the work done, wherever it ran.
    say(QStringLiteral("  CPU in it: GUI thread %1 ms, the whole process %2 ms")
            .arg(guiCpuMs, 0, 'f', 0)
            .arg(allCpuMs, 0, 'f', 0));
    return 0;
}

SideResult clientRound(const Source &src, bool screen) {
    auto server = freshServer();
    auto qml = std::make_unique<testsupport::QmlHarness>();
    server->makeDir(QStringLiteral("/Фото"));
    const SideResult r = clientSide(*qml, src, QStringLiteral("/Фото"), screen);
    qml.reset();
    UploadManager::instance()->reset();
    return r;
}

SideResult referenceRound(const Source &src) {
    auto server = freshServer();
    server->makeDir(QStringLiteral("/Фото"));
    return referenceSide(src, *server, QStringLiteral("/Фото"));
}

// The client's side alone, once, for a profiler.
int clientOnly(const QList<int> &sizes, int bytes, bool screen) {
    if (QDir(QStringLiteral("/dev/shm")).exists()) qputenv("TMPDIR", "/dev/shm");
    QTemporaryDir work;
    if (!work.isValid()) fail(QStringLiteral("cannot make a temp folder"));
    for (const int files : sizes) {
        const Source src =
            makeSource(work.filePath(QStringLiteral("source-%1").arg(files)), files, bytes);
        const SideResult c = clientRound(src, screen);
        say(QStringLiteral("%1 files, client alone: %2 s, %3 files/s, CPU %4 ms per file")
                .arg(files)
                .arg(c.seconds, 0, 'f', 2)
                .arg(files / c.seconds, 0, 'f', 0)
                .arg(c.cpu * 1000 / files, 0, 'f', 3));
    }
    return 0;
}

int runAll(const QList<int> &sizes, int bytes, bool screen, int rounds) {
    // The servers' data and the source files on tmpfs: the disk stays out of the figure.
    if (QDir(QStringLiteral("/dev/shm")).exists()) qputenv("TMPDIR", "/dev/shm");
    QTemporaryDir work;
    if (!work.isValid()) fail(QStringLiteral("cannot make a temp folder"));
    say(QStringLiteral("load average at start: %1").arg(loadAverage()));
    say(QStringLiteral("client, server and reference share this machine's %1 cores; the server "
                       "adds %2 ms to every upload request")
            .arg(std::thread::hardware_concurrency())
            .arg(latencyMs));
    for (const int files : sizes) {
        const Source src =
            makeSource(work.filePath(QStringLiteral("source-%1").arg(files)), files, bytes);
        statcount::watch((src.dir + u'/').toUtf8(), src.paths);

        std::vector<std::pair<SideResult, SideResult>> pairs;
        for (int round = 0; round < rounds; ++round) {
            const SideResult client = clientRound(src, screen);
            const SideResult reference = referenceRound(src);
            pairs.emplace_back(client, reference);
        }
        say(QStringLiteral("%1 files, %2 rounds (client, then reference, each on a fresh server)")
                .arg(files)
                .arg(rounds));
        std::vector<size_t> byRatio;
        for (size_t i = 0; i < pairs.size(); ++i) {
            const auto &[c, k] = pairs[i];
            say(QStringLiteral("  round %1: client %2 files/s, reference %3 files/s, ratio %4")
                    .arg(i + 1)
                    .arg(files / c.seconds, 0, 'f', 0)
                    .arg(files / k.seconds, 0, 'f', 0)
                    .arg(k.seconds / c.seconds, 0, 'f', 3));
            byRatio.push_back(i);
        }
        std::sort(byRatio.begin(), byRatio.end(), [&](size_t a, size_t b) {
            return pairs[a].second.seconds / pairs[a].first.seconds <
                   pairs[b].second.seconds / pairs[b].first.seconds;
        });
        const size_t median = byRatio[(byRatio.size() - 1) / 2];
        say(QStringLiteral("  the median pair, round %1:").arg(median + 1));
        SideResult client = pairs[median].first;
        // Later rounds reuse the heap the first one left, so its figure is the one to read.
        client.bytesPerTask = pairs.front().first.bytesPerTask;
        report(files, client, pairs[median].second);
    }
    say(QStringLiteral("load average at end: %1").arg(loadAverage()));
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
    // As the program starts (on Linux: the time zone read once, not per conversion).
    platform::startProcess();
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOptions({{QStringLiteral("files"), QStringLiteral("File counts, comma-separated."),
                        QStringLiteral("n"), QStringLiteral("2000,10000")},
                       {QStringLiteral("bytes"), QStringLiteral("Size of each file."),
                        QStringLiteral("b"), QStringLiteral("1024")},
                       {QStringLiteral("latency-ms"),
                        QStringLiteral("Delay the server adds to every upload request."),
                        QStringLiteral("ms"), QStringLiteral("0")},
                       {QStringLiteral("queue-alone"),
                        QStringLiteral("The client without the uploads screen, for comparison.")},
                       {QStringLiteral("rounds"),
                        QStringLiteral("Client and reference runs of each size, alternating."),
                        QStringLiteral("n"), QStringLiteral("3")},
                       {QStringLiteral("client-only"),
                        QStringLiteral("The client's side alone, once, for a profiler.")},
                       {QStringLiteral("enqueue"),
                        QStringLiteral("Only enqueue this many files and measure that."),
                        QStringLiteral("n")}});
    parser.process(app);
    QList<int> sizes;
    for (const QString &n : parser.value(QStringLiteral("files")).split(u','))
        sizes.append(n.toInt());
    latencyMs = parser.value(QStringLiteral("latency-ms")).toInt();
    try {
        if (parser.isSet(QStringLiteral("enqueue")))
            return enqueueOnly(parser.value(QStringLiteral("enqueue")).toInt(),
                               parser.value(QStringLiteral("bytes")).toInt());
        const int bytes = parser.value(QStringLiteral("bytes")).toInt();
        const bool screen = !parser.isSet(QStringLiteral("queue-alone"));
        if (parser.isSet(QStringLiteral("client-only"))) return clientOnly(sizes, bytes, screen);
        return runAll(sizes, bytes, screen,
                      std::max(1, parser.value(QStringLiteral("rounds")).toInt()));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_many_uploads: %s\n", e.what());
        return 1;
    }
}
