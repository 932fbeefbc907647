// A folder tree of 10,000 small files in 1,000 folders (ten folders of a hundred folders of ten
// files) uploaded the way the add sheet and drops do it, against the reference server in this
// process: the longest event-loop stall from the call until the last file is in the queue (a
// 1 ms precise timer's longest gap), and how long the folders and the handing over took. The
// reference, measured in the same run: the same tree walked and queued in one turn of the
// loop, as a naive client would (that turn is its stall). The queue uploads meanwhile.
// bench_folder_upload [--runs N]

#include "apiclient.h"
#include "appsession.h"
#include "benchutil.h"
#include "coro.h"
#include "localtree.h"
#include "signedin.h"
#include "uploadmanager.h"
#include "uploads/folderuploads.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <vector>

using namespace benchutil;

namespace {

constexpr int kTop = 10, kInner = 100, kFiles = 10;

void makeTree(const QString &root) {
    for (int a = 0; a < kTop; ++a)
        for (int b = 0; b < kInner; ++b) {
            const QString dir = QStringLiteral("%1/Раздел %2/Папка %3").arg(root).arg(a).arg(b);
            if (!QDir().mkpath(dir)) fail(QStringLiteral("cannot make ") + dir);
            for (int f = 0; f < kFiles; ++f) {
                QFile file(QStringLiteral("%1/файл %2.txt").arg(dir).arg(f));
                if (!file.open(QIODevice::WriteOnly) || file.write("0123456789abcdef") != 16)
                    fail(QStringLiteral("cannot write in ") + dir);
            }
        }
}

// The longest gap between ticks of a 1 ms timer while work runs, in ms.
class StallMeter {
public:
    StallMeter() {
        m_ticker.setTimerType(Qt::PreciseTimer);
        m_ticker.setInterval(1);
        QObject::connect(&m_ticker, &QTimer::timeout, &m_ticker, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
    }
    void start() {
        m_longest = 0;
        m_clock.start();
        m_last = 0;
        m_ticker.start();
    }
    double stop() {
        m_ticker.stop();
        const qint64 now = m_clock.nsecsElapsed();
        m_longest = std::max(m_longest, now - m_last);
        return double(m_longest) / 1e6;
    }

private:
    QTimer m_ticker;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

// Signs out (the queue empties, uploads stop) and in again, with the queue kept on disk.
void drain(UploadManager *queue, testsupport::SignedIn &env) {
    env.signOut();
    if (!QTest::qWaitFor([&] { return queue->runningCount() == 0; }, 120000))
        fail(QStringLiteral("uploads did not stop"));
    env.signIn();
}

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    int runs = 3;
    const QStringList args = app.arguments();
    if (const int at = int(args.indexOf(QStringLiteral("--runs"))); at > 0 && at + 1 < args.size())
        runs = args.at(at + 1).toInt();
    try {
        QTemporaryDir local(QDir::tempPath() + QStringLiteral("/kiruno-bench-XXXXXX"));
        const QString tree = local.filePath(QStringLiteral("Дерево"));
        makeTree(tree);
        testsupport::SignedIn env;
        if (!env.start()) fail(QStringLiteral("no server"));
        UploadManager *queue = UploadManager::instance();
        say(QStringLiteral("tree: %1 files in %2 folders; load average %3")
                .arg(kTop * kInner * kFiles)
                .arg(1 + kTop + kTop * kInner)
                .arg(loadAverage()));

        std::vector<double> stalls, totals, refStalls;
        for (int run = 0; run < runs; ++run) {
            // Ours: the call the add sheet and drops make.
            const QString target = QStringLiteral("/прогон %1").arg(run);
            testsupport::run(env.client()->mkdir(target));
            StallMeter meter;
            QElapsedTimer clock;
            meter.start();
            clock.start();
            const int queued = testsupport::run(FolderUploads::uploadFolders({tree}, target), 600000);
            const double total = double(clock.nsecsElapsed()) / 1e6;
            const double stall = meter.stop();
            if (queued != kTop * kInner * kFiles) fail(QStringLiteral("queued %1").arg(queued));
            stalls.push_back(stall);
            totals.push_back(total);
            drain(queue, env);

            // The reference: walked and queued in one turn (the folders are there already).
            queue->pauseAll();
            QElapsedTimer ref;
            ref.start();
            LocalTree walked = scanLocalTree({tree}, target);
            // In pieces the queue makes at once, so the whole tree is queued in this turn.
            for (qsizetype from = 0; from < walked.files.size(); from += 1000)
                queue->enqueue(walked.files.mid(from, 1000));
            refStalls.push_back(double(ref.nsecsElapsed()) / 1e6);
            drain(queue, env);
            say(QStringLiteral("run %1: longest stall %2 ms, all queued after %3 ms; "
                               "reference turn %4 ms")
                    .arg(run + 1)
                    .arg(stall, 0, 'f', 1)
                    .arg(total, 0, 'f', 0)
                    .arg(refStalls.back(), 0, 'f', 1));
        }
        say(QStringLiteral("median: longest event-loop stall %1 ms (reference: one turn of %2 ms); "
                           "tree made and queued in %3 ms; load average %4")
                .arg(median(stalls), 0, 'f', 1)
                .arg(median(refStalls), 0, 'f', 1)
                .arg(median(totals), 0, 'f', 0)
                .arg(loadAverage()));
        env.tearDown();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_folder_upload: %s\n", e.what());
        return 1;
    }
    return 0;
}
