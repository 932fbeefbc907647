// What opening a folder of 100,000 entries costs on screen: the real folder page in a real
// window, signed in to an in-process server, timed from load() and from the answer's arrival
// to the first frame that shows the entries, with the longest event-loop stall on the way and
// the bare JSON parse of the same answer for scale; then the longest stall of scrolling to the
// end and of sorting by each key, and the peak memory of the loads next to the answer's size.
// bench_folder [--rounds N] [--entries N]

#include "apiclient.h"
#include "appsession.h"
#include "benchutil.h"
#include "coro.h"
#include "drive/folderentrylist.h"
#include "drive/folderpage.h"
#include "entry.h"
#include "entrylisting.h"
#include "entrysort.h"
#include "httptransport.h"
#include "platform.h"
#include "qmlharness.h"
#include "signedin.h"

#include <QColor>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <vector>

// Under callgrind (--collect-atstart=no) only the scroll and the sorts are counted, each
// phase of each view in a dump of its own; elsewhere these marks do nothing.
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define PHASE_START() CALLGRIND_TOGGLE_COLLECT
#define PHASE_END(name)                                                                            \
    do {                                                                                           \
        CALLGRIND_TOGGLE_COLLECT;                                                                  \
        CALLGRIND_DUMP_STATS_AT(name);                                                             \
    } while (false)
#else
#define PHASE_START()
#define PHASE_END(name)
#endif

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

using namespace benchutil;

namespace {

const QString kBig = QStringLiteral("/Большая папка");
const QString kEmpty = QStringLiteral("/Пусто");

const char *const kWords[] = {
    "Отчёт",   "договор", "ФОТО",   "семья",  "Отпуск", "сочи",   "Квартальный", "план",
    "Бюджет",  "ёлка",    "Дача",   "Notes",  "draft",  "FINAL",  "scan",        "Презентация",
    "смета",   "Ремонт",  "мама",   "ПАРИЖ",  "Backup", "Школа",  "выписка",     "Банк",
    "рецепты", "zoom",    "Запись", "москва", "IMG",    "Проект", "итог",        "Счёт",
};

struct Kind {
    const char *extension;
    qint64 maxSize;
};

const Kind kKinds[] = {{"jpg", 9'000'000},  {"png", 4'000'000},   {"mp4", 900'000'000},
                       {"pdf", 30'000'000}, {"docx", 3'000'000},  {"xlsx", 2'000'000},
                       {"txt", 200'000},    {"zip", 500'000'000}, {"mp3", 15'000'000},
                       {"JPG", 8'000'000},  {"heic", 5'000'000},  {"odt", 1'000'000}};

// Folders and files straight on disk: sparse sizes and set times, so 100,000 take seconds.
void makeFolder(const QString &dir, int count) {
    if (!QDir().mkpath(dir)) fail(QStringLiteral("cannot create ") + dir);
    std::mt19937_64 rng(20240501);
    auto pick = [&rng](qint64 lo, qint64 hi) {
        return std::uniform_int_distribution<qint64>(lo, hi)(rng);
    };
    const qint64 from = 1420070400; // 2015-01-01
    const qint64 to = 1735689600;   // 2025-01-01
    for (int i = 0; i < count; ++i) {
        QStringList words;
        const int n = int(pick(1, 3));
        for (int w = 0; w < n; ++w)
            words << QString::fromUtf8(kWords[pick(0, std::size(kWords) - 1)]);
        QString name = words.join(pick(0, 1) ? u' ' : u'_') + u' ' + QString::number(i);
        const bool folder = pick(0, 49) == 0;
        timespec times[2]{};
        times[0].tv_sec = times[1].tv_sec = pick(from, to);
        if (folder) {
            const QByteArray path = QFile::encodeName(dir + u'/' + name);
            if (::mkdir(path.constData(), 0755) != 0) fail(QStringLiteral("mkdir ") + name);
            ::utimensat(AT_FDCWD, path.constData(), times, 0);
            continue;
        }
        const Kind &kind = kKinds[pick(0, std::size(kKinds) - 1)];
        name += u'.' + QString::fromLatin1(kind.extension);
        const QByteArray path = QFile::encodeName(dir + u'/' + name);
        const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        if (fd < 0) fail(QStringLiteral("cannot create ") + name);
        // Mostly small, a few large: sizes spread over every unit the page prints.
        const qint64 size = pick(0, 3) == 0 ? pick(0, kind.maxSize) : pick(0, 50'000);
        const bool ok = ::ftruncate(fd, size) == 0 && ::futimens(fd, times) == 0;
        ::close(fd);
        if (!ok) fail(QStringLiteral("cannot size ") + name);
    }
}

// The listing's bytes through the client's own transport, undecoded; firstPiece: when the
// first byte of the body came, in ms after the request.
QCoro::Task<QByteArray> fetchRaw(std::shared_ptr<ApiClient> api, QString path,
                                 double *firstPiece = nullptr) {
    HttpRequest request;
    request.url = api->uri(QStringLiteral("/api/v1/files/list"), {{QStringLiteral("path"), path}});
    request.headers = api->authHeaders();
    QElapsedTimer clock;
    clock.start();
    QByteArray body;
    HttpSink sink;
    sink.onHead = [](const HttpResponse &) { return true; };
    sink.onData = [&](QByteArrayView piece) {
        if (body.isEmpty() && firstPiece) *firstPiece = clock.nsecsElapsed() / 1e6;
        body.append(piece);
        return true;
    };
    HttpResponse response = co_await api->httpClient()->send(std::move(request), std::move(sink));
    if (response.status != 200) fail(QStringLiteral("list answered %1").arg(response.status));
    co_return body;
}

// The client logs every answer as it arrives ("GET /api/v1/files/list answered 200 …"): the
// moment the listing is in, before anything decodes it.
struct AnswerMark {
    const QElapsedTimer *clock = nullptr;
    qint64 at = -1;
};
AnswerMark answerMark;
QtMessageHandler previousHandler = nullptr;

// A view that failed to make its delegates would time nothing: any warning of our views
// ends the run.
void onMessage(QtMsgType type, const QMessageLogContext &context, const QString &text) {
    if (type != QtDebugMsg && type != QtInfoMsg && text.startsWith(QLatin1String("qrc:/qt/qml/Kiruno/"))) {
        std::fprintf(stderr, "bench_folder: %s\n", qPrintable(text));
        std::exit(1);
    }
    if (context.category && std::strcmp(context.category, "kiruno.network.answers") == 0) {
        if (answerMark.clock && answerMark.at < 0 &&
            text.startsWith(QLatin1String("GET /api/v1/files/list answered")))
            answerMark.at = answerMark.clock->nsecsElapsed();
        if (type == QtDebugMsg) return;
    }
    if (previousHandler) previousHandler(type, context, text);
}

// The GUI thread's own CPU time: a gap between ticks that other processes filled (a loaded
// machine) shows as a long gap with little of it.
qint64 threadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// The longest gaps between ticks of the event loop: by the clock, and by the GUI thread's
// CPU time spent in one gap.
struct Gaps {
    QElapsedTimer clock;
    qint64 lastTick = 0;
    qint64 lastCpu = 0;
    qint64 longest = 0;
    qint64 busiest = 0;
    Gaps() {
        clock.start();
        lastCpu = threadCpuNs();
    }
    void tick() {
        const qint64 now = clock.nsecsElapsed();
        const qint64 cpu = threadCpuNs();
        longest = std::max(longest, now - lastTick);
        busiest = std::max(busiest, cpu - lastCpu);
        lastTick = now;
        lastCpu = cpu;
    }
};

struct Stall {
    double wall = 0; // ms
    double cpu = 0;  // ms of the GUI thread's CPU within one gap
};

double msSince(const QElapsedTimer &clock, qint64 startNs) {
    return (clock.nsecsElapsed() - startNs) / 1e6;
}

struct Stats {
    std::vector<double> values;
    void add(double v) { values.push_back(v); }
    double med() const { return median(values); }
    QString text() const {
        const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
        return QStringLiteral("%1 ms  (%2 … %3)")
            .arg(med(), 8, 'f', 1)
            .arg(*lo, 0, 'f', 1)
            .arg(*hi, 0, 'f', 1);
    }
};

struct LoadResult {
    double toFrame = 0;       // load() to the first frame with every row in the model
    double answerToFrame = 0; // the answer's arrival to that frame
    double stall = 0;         // longest gap between 1 ms ticks from load() to the frame
    double answerStall = 0;   // the same, counted from the answer's arrival on
    double busiest = 0;       // the most GUI-thread CPU in one such gap, the fetch too
    double reset = 0;         // the model's reset, from its about-to signal to its done signal
    double resetToFrame = 0;  // the end of the reset to the frame: layout, delegates, render
};

class Bench {
public:
    explicit Bench(testsupport::QmlHarness *qml) : m_qml(qml) {}

    void open() {
        m_window = std::make_unique<QQuickWindow>();
        m_view = m_qml->create(QStringLiteral("FolderPageView"),
                               {{QStringLiteral("path"), kEmpty},
                                {QStringLiteral("root"), false},
                                {QStringLiteral("width"), 1000.0},
                                {QStringLiteral("height"), 700.0}},
                               *m_window, {1000, 700});
        if (!m_view) fail(QStringLiteral("no folder view"));
        m_window->show();
        if (!QTest::qWaitForWindowExposed(m_window.get())) fail(QStringLiteral("no window"));
        m_page = m_view->property("controller").value<FolderPage *>();
        if (!m_page) fail(QStringLiteral("no folder page"));
        // A pixel in a corner whose colour the phases change once their change is done: the
        // next frame then surely follows it, even when the change itself left the view as it
        // was (a view already at its end, an order that moved nothing in sight).
        QQmlComponent mark(m_qml->engine());
        mark.setData("import QtQuick\nRectangle { width: 1; height: 1; z: 1000 }", QUrl());
        m_mark.reset(qobject_cast<QQuickItem *>(mark.create()));
        if (!m_mark) fail(QStringLiteral("no mark"));
        m_mark->setParentItem(m_window->contentItem());
        show(kEmpty, 0);
    }

    // Shows path without measuring, the load run to its end first.
    void show(const QString &path, int rows) {
        m_view->setProperty("path", path);
        testsupport::run(m_page->loadTask(), 600000);
        m_window->update();
        waitRows(rows, nullptr);
    }

    void close() {
        m_mark.reset();
        m_view.reset();
        m_window.reset();
    }

    FolderPage *page() const { return m_page; }

    // The grid or list the body shows.
    QQuickItem *listView() const {
        QObject *loader = m_view->findChild<QObject *>(QStringLiteral("bodyLoader"));
        QQuickItem *view = loader ? loader->property("item").value<QQuickItem *>() : nullptr;
        if (!view) fail(QStringLiteral("no grid or list"));
        return view;
    }

    // The longest gap between 1 ms ticks from act() to the first frame rendered after done()
    // held.
    Stall stallUntilFrame(const std::function<void()> &act, const std::function<bool()> &done) {
        Gaps gaps;
        const auto gap = [&gaps] { gaps.tick(); };
        // Waiting for done(), then for the frame that synchronised the mark changed after it,
        // then for that frame on screen.
        enum { Acting, Marked, Synced, Shown } stage = Acting;
        QEventLoop loop;
        QObject context;
        const auto check = [&] {
            if (stage != Acting || !done()) return;
            stage = Marked;
            m_markOn = !m_markOn;
            m_mark->setProperty("color", m_markOn ? QColor(Qt::black) : QColor(Qt::white));
        };
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, &context, [&] {
            gap();
            check();
        });
        QObject::connect(
            m_window.get(), &QQuickWindow::beforeSynchronizing, &context,
            [&] {
                if (stage == Marked) stage = Synced;
            },
            Qt::DirectConnection);
        QObject::connect(m_window.get(), &QQuickWindow::frameSwapped, &context, [&] {
            if (stage != Synced) return;
            stage = Shown;
            gap();
            loop.quit();
        });
        QTimer::singleShot(120000, &context, [&stage] {
            std::fprintf(stderr, "bench_folder: no frame after the change (%s)\n",
                         stage == Acting ? "the change not done" : "no frame");
            std::exit(1);
        });
        ticker.start();
        act();
        check();
        if (stage != Shown) loop.exec();
        return {gaps.longest / 1e6, gaps.busiest / 1e6};
    }

    // Done once the last entry has its delegate (the bottom margin keeps the view short of
    // atYEnd).
    Stall scrollToEnd() {
        QQuickItem *view = listView();
        const int last = view->property("count").toInt() - 1;
        return stallUntilFrame([view] { QMetaObject::invokeMethod(view, "positionViewAtEnd"); },
                               [view, last] {
                                   QQuickItem *item = nullptr;
                                   QMetaObject::invokeMethod(view, "itemAtIndex",
                                                             Q_RETURN_ARG(QQuickItem *, item),
                                                             Q_ARG(int, last));
                                   return item != nullptr;
                               });
    }

    // Done once the rows are in the new order and the view has placed its current entry
    // again (its "settled").
    Stall sortBy(FolderPage::Sort key) {
        bool moved = false;
        QObject context;
        // Either way of showing a new order counts: a reset or the rows moved.
        QObject::connect(m_page->model(), &QAbstractItemModel::modelReset, &context,
                         [&moved] { moved = true; });
        QObject::connect(m_page->model(), &QAbstractItemModel::layoutChanged, &context,
                         [&moved] { moved = true; });
        QQuickItem *view = listView();
        return stallUntilFrame(
            [&] { m_page->setSort(key); },
            [&moved, view] { return moved && view->property("settled").toBool(); });
    }

    LoadResult load(const QString &path, int rows) {
        m_view->setProperty("path", path);
        QElapsedTimer clock;
        clock.start();
        answerMark = {&clock, -1};
        qint64 lastTick = 0;
        qint64 longest = 0;
        qint64 longestAfterAnswer = 0;
        qint64 lastCpu = threadCpuNs();
        qint64 busiest = 0;
        const auto gap = [&](qint64 now) {
            const qint64 cpu = threadCpuNs();
            busiest = std::max(busiest, cpu - lastCpu);
            lastCpu = cpu;
            longest = std::max(longest, now - lastTick);
            // A gap that began while the body was still coming in counts from the answer on.
            if (answerMark.at >= 0)
                longestAfterAnswer =
                    std::max(longestAfterAnswer, now - std::max(lastTick, answerMark.at));
            lastTick = now;
        };
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, &ticker, [&] { gap(clock.nsecsElapsed()); });
        qint64 resetFrom = -1;
        qint64 resetTo = -1;
        QObject context;
        QObject::connect(m_page->model(), &QAbstractItemModel::modelAboutToBeReset, &context,
                         [&] { resetFrom = clock.nsecsElapsed(); });
        QObject::connect(m_page->model(), &QAbstractItemModel::modelReset, &context,
                         [&] { resetTo = clock.nsecsElapsed(); });
        ticker.start();
        m_page->load();
        const double toFrame = waitRows(rows, &clock);
        // The gap that ends with the frame counts too.
        gap(qint64(toFrame * 1e6));
        ticker.stop();
        const qint64 answer = answerMark.at;
        answerMark = {};
        if (answer < 0 || resetTo < 0) fail(QStringLiteral("the load was not seen"));
        return {toFrame,
                toFrame - answer / 1e6,
                longest / 1e6,
                longestAfterAnswer / 1e6,
                busiest / 1e6,
                (resetTo - resetFrom) / 1e6,
                toFrame - resetTo / 1e6};
    }

private:
    // Waits for the first frame rendered while the model holds rows entries.
    double waitRows(int rows, const QElapsedTimer *clock) {
        double at = -1;
        QEventLoop loop;
        QObject::connect(m_window.get(), &QQuickWindow::frameSwapped, &loop, [&] {
            if (at >= 0 || !m_page->loaded() || m_page->model()->rowCount() != rows) return;
            at = clock ? clock->nsecsElapsed() / 1e6 : 0;
            loop.quit();
        });
        QTimer::singleShot(120000, &loop, [] {
            std::fprintf(stderr, "bench_folder: no frame with the rows\n");
            std::exit(1);
        });
        loop.exec();
        return at;
    }

    testsupport::QmlHarness *m_qml;
    std::unique_ptr<QQuickWindow> m_window;
    std::unique_ptr<QObject> m_view;
    std::unique_ptr<QQuickItem> m_mark;
    bool m_markOn = false;
    FolderPage *m_page = nullptr;
};

int run(int rounds, int count) {
    testsupport::SignedIn server;
    server.options.recordRequests = false;
    server.account.device = QStringLiteral("bench");
    if (!server.start()) fail(QStringLiteral("the server did not start"));
    std::shared_ptr<ApiClient> api = server.session()->api();

    QElapsedTimer made;
    made.start();
    const QString drive = server.driveRoot();
    makeFolder(drive + kBig, count);
    if (!QDir().mkpath(drive + kEmpty)) fail(QStringLiteral("cannot create the empty folder"));
    const double makeMs = made.elapsed();

    auto qml = std::make_unique<testsupport::QmlHarness>();
    Bench bench(qml.get());
    bench.open();

    // One unmeasured pass: QML types, fonts, icons and the server's caches warm.
    const QByteArray warm = testsupport::run(fetchRaw(api, kBig), 600000);
    const qint64 answerBytes = warm.size();
    bench.load(kBig, count);
    bench.show(kEmpty, 0);

    const qint64 rssBefore = statusKiB("VmRSS");
    resetPeak();

    struct Mode {
        const char *name;
        bool grid;
        Stats toFrame, answerToFrame, stall, answerStall, busiest, reset, resetToFrame, scroll,
            scrollCpu, sortStall, sortCpu;
    };
    Mode modes[] = {{"grid", true, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}},
                    {"list", false, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}}};
    for (int r = 0; r < rounds; ++r) {
        for (Mode &mode : modes) {
            bench.page()->setGrid(mode.grid);
            bench.show(kEmpty, 0);
            const LoadResult result = bench.load(kBig, count);
            mode.toFrame.add(result.toFrame);
            mode.answerToFrame.add(result.answerToFrame);
            mode.stall.add(result.stall);
            mode.answerStall.add(result.answerStall);
            mode.busiest.add(result.busiest);
            mode.reset.add(result.reset);
            mode.resetToFrame.add(result.resetToFrame);
            PHASE_START();
            const Stall scroll = bench.scrollToEnd();
            PHASE_END(mode.grid ? "grid scroll" : "list scroll");
            mode.scroll.add(scroll.wall);
            mode.scrollCpu.add(scroll.cpu);
            // Every key, back to the name the loads use.
            Stall sortStall;
            PHASE_START();
            for (FolderPage::Sort key :
                 {FolderPage::ByDate, FolderPage::BySize, FolderPage::ByName}) {
                const Stall one = bench.sortBy(key);
                sortStall = {std::max(sortStall.wall, one.wall), std::max(sortStall.cpu, one.cpu)};
            }
            PHASE_END(mode.grid ? "grid sort" : "list sort");
            mode.sortStall.add(sortStall.wall);
            mode.sortCpu.add(sortStall.cpu);
        }
    }
    // The page's loads alone: the stages below hold a whole QJsonDocument.
    const qint64 peakGrowth = statusKiB("VmHWM") - rssBefore;

    Stats fetch, serverFirst, read, streamRead, streamPiece, parse, decode, sort, sortByDate, model;
    // The pieces the transport hands on are of about this size.
    constexpr qsizetype kPiece = 64 * 1024;
    for (int r = 0; r < rounds; ++r) {

        // The same answer's stages apart, with the functions the page runs.
        QElapsedTimer clock;
        clock.start();
        double firstPiece = -1;
        const QByteArray bytes = testsupport::run(fetchRaw(api, kBig, &firstPiece), 600000);
        fetch.add(msSince(clock, 0));
        serverFirst.add(firstPiece);
        qint64 at = clock.nsecsElapsed();
        {
            // The general road, gone before the page's own: memory as one load holds it.
            const QJsonDocument doc = QJsonDocument::fromJson(bytes);
            parse.add(msSince(clock, at));
            at = clock.nsecsElapsed();
            const QList<Entry> decoded = entriesOf(doc.object());
            decode.add(msSince(clock, at));
            if (decoded.size() != count) fail(QStringLiteral("the listing lost entries"));
        }
        at = clock.nsecsElapsed();
        std::optional<EntryTable> table = readEntryTable(bytes);
        read.add(msSince(clock, at));
        if (!table || table->size() != count) fail(QStringLiteral("the listing lost entries"));
        {
            // As the page reads it: piece by piece as the answer comes in.
            EntryTableStream stream;
            at = clock.nsecsElapsed();
            // A piece is read on the GUI thread as it arrives: the longest is a pause.
            qint64 longestPiece = 0;
            for (qsizetype from = 0; from < bytes.size(); from += kPiece) {
                const qint64 pieceAt = clock.nsecsElapsed();
                stream.read(
                    QByteArrayView(bytes).sliced(from, std::min(kPiece, bytes.size() - from)));
                longestPiece = std::max(longestPiece, clock.nsecsElapsed() - pieceAt);
            }
            stream.read({}, true);
            streamPiece.add(longestPiece / 1e6);
            const EntryTable streamed = stream.take();
            streamRead.add(msSince(clock, at));
            if (streamed.size() != count) fail(QStringLiteral("the stream lost entries"));
        }
        at = clock.nsecsElapsed();
        sortedOrder(*table, QStringLiteral("date"));
        sortByDate.add(msSince(clock, at));
        at = clock.nsecsElapsed();
        QList<quint32> order = sortedOrder(*table, QStringLiteral("name"));
        sort.add(msSince(clock, at));
        FolderEntryList alone;
        at = clock.nsecsElapsed();
        alone.setEntries(*std::move(table), std::move(order));
        model.add(msSince(clock, at));
    }
    bench.close();
    qml.reset();
    api.reset();
    server.tearDown();

    const QByteArray platform = QGuiApplication::platformName().toUtf8();
    say(QStringLiteral("%1 entries (2% folders), %2 of JSON; %3 rounds, median (range); "
                       "platform %4, %5 backend; folder made in %6 s; load %7")
            .arg(count)
            .arg(mib(answerBytes / 1024))
            .arg(rounds)
            .arg(QString::fromUtf8(platform))
            .arg(QQuickWindow::sceneGraphBackend().isEmpty() ? QStringLiteral("default")
                                                             : QQuickWindow::sceneGraphBackend())
            .arg(makeMs / 1000, 0, 'f', 1)
            .arg(loadAverage()));
    say(QStringLiteral("  raw fetch of the answer (same transport)  %1").arg(fetch.text()));
    say(QStringLiteral("    its first byte of the body              %1").arg(serverFirst.text()));
    say(QStringLiteral("  (r) QJsonDocument::fromJson               %1").arg(parse.text()));
    say(QStringLiteral("      entriesOf after it (the general road) %1").arg(decode.text()));
    say(QStringLiteral("      readEntryTable, the whole text        %1").arg(read.text()));
    say(QStringLiteral("      EntryTableStream, 64 KiB pieces (page) %1").arg(streamRead.text()));
    say(QStringLiteral("        its longest piece                   %1").arg(streamPiece.text()));
    say(QStringLiteral("      sortedOrder by name (server order)    %1").arg(sort.text()));
    say(QStringLiteral("      sortedOrder by date (a full sort)     %1").arg(sortByDate.text()));
    say(QStringLiteral("      FolderEntryList::setEntries               %1").arg(model.text()));
    for (const Mode &mode : modes) {
        say(QStringLiteral("  %1 view").arg(QString::fromLatin1(mode.name)));
        say(QStringLiteral("    load() to first frame with rows         %1")
                .arg(mode.toFrame.text()));
        say(QStringLiteral("    answer to first frame                   %1   = %2 x (r)")
                .arg(mode.answerToFrame.text())
                .arg(mode.answerToFrame.med() / parse.med(), 0, 'f', 2));
        say(QStringLiteral("    longest event-loop stall (1 ms timer)   %1")
                .arg(mode.answerStall.text()));
        say(QStringLiteral("      over the whole load, the fetch too    %1")
                .arg(mode.stall.text()));
        say(QStringLiteral("      GUI-thread CPU in one gap of it       %1")
                .arg(mode.busiest.text()));
        say(QStringLiteral("    model reset                             %1")
                .arg(mode.reset.text()));
        say(QStringLiteral("    model reset to first frame              %1")
                .arg(mode.resetToFrame.text()));
        say(QStringLiteral("    scrolling to the end: longest stall     %1")
                .arg(mode.scroll.text()));
        say(QStringLiteral("      GUI-thread CPU in one gap             %1")
                .arg(mode.scrollCpu.text()));
        say(QStringLiteral("    sorting by date, size, name: longest    %1")
                .arg(mode.sortStall.text()));
        say(QStringLiteral("      GUI-thread CPU in one gap             %1")
                .arg(mode.sortCpu.text()));
    }
    say(QStringLiteral("  peak memory growth over the loads (VmHWM) %1 = %2 x the answer")
            .arg(mib(peakGrowth))
            .arg(double(peakGrowth) * 1024 / double(answerBytes), 0, 'f', 2));
    say(QStringLiteral("  answer to first frame: from the client's log line of the listing's "
                       "answer (the body complete, nothing decoded) to the first frame with "
                       "every row: reading, sorting, model reset, layout and rendering; "
                       "x (r): its median over the median bare parse of the same bytes. The "
                       "longest stall counts from the answer on; over the whole load it also "
                       "holds the transport taking the body in. GUI-thread CPU: the most CPU "
                       "time the GUI thread spent within one gap between ticks; on a loaded "
                       "machine a gap is often longer than the work done in it."));
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    // Headless unless a display is there to use.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
    // As the program starts (on Linux: the time zone read once, not per conversion).
    platform::startProcess();
    previousHandler = qInstallMessageHandler(onMessage);
    QLoggingCategory::setFilterRules(QStringLiteral("kiruno.network.answers.debug=true"));
    QGuiApplication app(argc, argv);

    QCommandLineParser parser;
    parser.addOptions(
        {{QStringLiteral("rounds"), QStringLiteral("Measured rounds."), "n", "5"},
         {QStringLiteral("entries"), QStringLiteral("Entries in the folder."), "n", "100000"}});
    parser.process(app);
    const int rounds = std::max(1, parser.value(QStringLiteral("rounds")).toInt());
    const int entries = std::max(1, parser.value(QStringLiteral("entries")).toInt());
    try {
        return run(rounds, entries);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_folder: %s\n", e.what());
        return 1;
    }
}
