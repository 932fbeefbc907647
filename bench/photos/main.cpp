// What the photo timeline costs on screen at 10,000 photos over 30 months: the real page in a
// real window, signed in to an in-process server, scrolled from the top to the bottom one
// screen at a time (pages requested as it goes), then back. The longest event-loop stall
// while scrolling and around each page's arrival (a 1 ms precise timer), the process's
// resident memory at the top, at the end and back at the top, and the month grouping of
// 10,000 entries next to a bare QJsonDocument parse of the same answers.
// Five runs by default, each in a fresh window over a fresh server: one run's longest stall
// says little on a loaded machine, the worst of five says whether the goal holds.
// bench_photos [--photos N] [--months N] [--runs N] [--no-thumbs]

#include "apiclient.h"
#include "appsession.h"
#include "benchutil.h"
#include "common/thumbimage.h"
#include "coro.h"
#include "entry.h"
#include "httptransport.h"
#include "photos/photorowlist.h"
#include "photos/photospage.h"
#include "photosresult.h"
#include "platform.h"
#include "qmlharness.h"
#include "signedin.h"
#include "spin.h"

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QPainter>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace benchutil;

namespace {

// One real JPEG per month, hard-linked for that month's other photos: they share the month's
// time, the server makes real thumbnails, and 10,000 photos take little disk.
void makePhotos(const QString &root, int count, int months, bool thumbs) {
    // The server makes thumbnails of JPEGs only, not of HEIC.
    const QString extension = thumbs ? QStringLiteral("jpg") : QStringLiteral("heic");
    int made = 0;
    for (int m = 0; m < months; ++m) {
        // Each month gets its own folder named by its two-digit index, so month 3 lands in "03".
        const QString dir = root + QStringLiteral("/Камера/%1").arg(m, 2, 10, QLatin1Char('0'));
        if (!QDir().mkpath(dir)) fail(QStringLiteral("cannot create ") + dir);
        // Every month has its own picture: the hue steps 37 degrees per month and the ellipse
        // moves 5 px right, so month 29 draws at x 185 and still ends inside the 320 px width.
        QImage image(320, 240, QImage::Format_RGB32);
        image.fill(QColor::fromHsv((m * 37) % 360, 160, 200));
        {
            QPainter painter(&image);
            painter.setPen(Qt::white);
            painter.drawEllipse(40 + m * 5, 40, 120, 120);
        }
        const QString first = dir + QStringLiteral("/IMG_0000.") + extension;
        // The format is forced to JPEG, so without thumbnails the file holds JPEG bytes under a
        // .heic name.
        if (!image.save(first, "JPG", 80)) fail(QStringLiteral("cannot write ") + first);
        // The tenth of each month, one calendar month apart.
        const QDateTime at(QDate(2025, 1, 10).addMonths(-m), QTime(12, 0), Qt::UTC);
        // Both the access and the modification time get the same second; zero-initialisation
        // leaves the nanoseconds at 0.
        timespec times[2]{};
        times[0].tv_sec = times[1].tv_sec = at.toSecsSinceEpoch();
        const QByteArray firstPath = QFile::encodeName(first);
        // The time is set on the file's inode, and the hard links made next share that inode, so
        // every photo of the month carries this time.
        if (::utimensat(AT_FDCWD, firstPath.constData(), times, 0) != 0)
            fail(QStringLiteral("cannot set the time of ") + first);
        // Spreads the remainder over the first months: 10,000 over 30 gives 333 each plus 1 for
        // months 0 to 9, and 10 × 334 + 20 × 333 = 10,000.
        const int inMonth = count / months + (m < count % months ? 1 : 0);
        // Starts at 1 because IMG_0000 is the real file the links point to.
        for (int i = 1; i < inMonth; ++i) {
            const QByteArray link = QFile::encodeName(
                dir + QStringLiteral("/IMG_%1.").arg(i, 4, 10, QLatin1Char('0')) + extension);
            if (::link(firstPath.constData(), link.constData()) != 0)
                fail(QStringLiteral("cannot link a photo"));
        }
        made += inMonth;
    }
    // Catches a split that drifted from the requested count before any measuring starts.
    if (made != count) fail(QStringLiteral("made %1 photos").arg(made));
}

// Returns one page of up to 200 answers as raw bytes, left undecoded so the caller can time the
// JSON parse and the decoding separately.
QCoro::Task<QByteArray> fetchRaw(std::shared_ptr<ApiClient> api, qint64 offset) {
    HttpRequest request;
    // The limit of 200 matches the offset stride in run, so the pages neither overlap nor leave
    // gaps.
    request.url = api->uri(QStringLiteral("/api/v1/files/photos"),
                           {{QStringLiteral("offset"), offset}, {QStringLiteral("limit"), 200}});
    request.headers = api->authHeaders();
    HttpResponse response = co_await api->httpClient()->send(std::move(request));
    if (response.status != 200) fail(QStringLiteral("photos answered %1").arg(response.status));
    co_return response.body;
}

// The client logs every answer as it arrives: the moment a page is in, before it is decoded.
QElapsedTimer *answerClock = nullptr;
// A value of -1 means no page answer is waiting to be drawn; otherwise it holds the answer's time
// in nanoseconds on answerClock.
qint64 answerAt = -1;
// Kept so that every message this handler does not swallow still reaches the handler that was
// installed before it.
QtMessageHandler previousHandler = nullptr;

void onMessage(QtMsgType type, const QMessageLogContext &context, const QString &text) {
    // An answer is recognised by its category and message prefix, and it is stamped only while a
    // scroll pass has set answerClock, so answers during setup are ignored.
    if (context.category && std::strcmp(context.category, "kiruno.network.answers") == 0) {
        if (answerClock && text.startsWith(QLatin1String("GET /api/v1/files/photos answered")))
            answerAt = answerClock->nsecsElapsed();
        // Debug lines of this category stop here once they are stamped, so the debug level that
        // main enables does not flood the output; other levels are passed on.
        if (type == QtDebugMsg) return;
    }
    if (previousHandler) previousHandler(type, context, text);
}

// Blocks in a nested loop until the window swaps its next frame. update() requests a frame even
// when nothing changed, and after 10 s without a frame the process exits with status 1 instead of
// hanging.
void waitFrame(QQuickWindow *window) {
    QEventLoop loop;
    QObject::connect(window, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit);
    // Using the loop as the context cancels this timeout when the loop is destroyed after the
    // frame arrives.
    QTimer::singleShot(10000, &loop, [] {
        std::fprintf(stderr, "bench_photos: no frame\n");
        std::exit(1);
    });
    window->update();
    loop.exec();
}

// Keeps the event loop running for ms milliseconds so that thumbnails and pages can land; each
// processEvents call is capped at 10 ms, so the wait overshoots by little.
void spinFor(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The widest picture any cell holds now.
int widestDecoded(QQuickItem *root) {
    // Walks the whole item tree recursively and keeps the largest decodedSize width of any
    // ThumbImage; returns 0 when no picture has been decoded.
    int widest = 0;
    if (auto *image = qobject_cast<ThumbImage *>(root)) widest = image->decodedSize().width();
    const QList<QQuickItem *> children = root->childItems();
    for (QQuickItem *child : children)
        widest = std::max(widest, widestDecoded(child));
    return widest;
}

// Results of one pass. Gaps are measured in nanoseconds and stored here in milliseconds.
struct Scroll {
    double longestStall = 0;  // ms, the whole pass
    double longestAtPage = 0; // ms, from a page's answer to the first frame showing it
    // One entry for each page that arrived during the pass: the longest event-loop gap between the
    // page's answer and the first frame drawn after its rows went in.
    std::vector<double> pageStalls;
    std::vector<double> stepStalls; // ms, the longest gap of each step
    int steps = 0;
    double seconds = 0;
};

class Bench {
public:
    // The harness is borrowed, not owned; it must outlive the Bench.
    Bench(testsupport::QmlHarness *qml, QSize size) : m_qml(qml), m_size(size) {}

    // The order matters: the controller is read only after the window is exposed, then the loop
    // spins for up to 60 s until the first page is loaded and the grid exists, and one more frame
    // ensures a pass starts from a drawn screen.
    void open() {
        m_window = std::make_unique<QQuickWindow>();
        m_view = m_qml->create(QStringLiteral("PhotosPageView"),
                               {{QStringLiteral("width"), qreal(m_size.width())},
                                {QStringLiteral("height"), qreal(m_size.height())}},
                               *m_window, m_size);
        if (!m_view) fail(QStringLiteral("no photos view"));
        m_window->show();
        if (!QTest::qWaitForWindowExposed(m_window.get())) fail(QStringLiteral("no window"));
        m_page = m_view->property("controller").value<PhotosPage *>();
        if (!m_page) fail(QStringLiteral("no photos page"));
        if (!testsupport::spinUntil([this] { return m_page->loaded() && grid(); }, 60000))
            fail(QStringLiteral("the first page did not show"));
        waitFrame(m_window.get());
    }

    void close() {
        // The view is dropped before the window it was created in.
        m_view.reset();
        m_window.reset();
    }

    PhotosPage *page() const { return m_page; }
    QQuickItem *view() const { return qobject_cast<QQuickItem *>(m_view.get()); }
    QQuickItem *grid() const { return testsupport::findItem(view(), QStringLiteral("photoGrid")); }

    // One screen at a time down to the end (waiting for pages the end asks for) or back up.
    Scroll scroll(bool down) {
        QQuickItem *list = grid();
        Scroll result;
        QElapsedTimer clock;
        clock.start();
        // Shared with onMessage, so page answers are stamped in the same time base as the ticks.
        answerClock = &clock;
        answerAt = -1;
        qint64 lastTick = 0;
        qint64 longest = 0;
        qint64 stepLongest = 0;
        // A page's window: from its answer to the first frame after the rows went in.
        bool pageIn = false;
        qint64 pageLongest = 0;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        // The timer fires every 1 ms while the loop is free, so a gap of 40 ms between ticks means
        // the loop was blocked for about 40 ms.
        ticker.setInterval(1);
        // Records the gap since the previous tick. For a pending page, the gap counts only from
        // the answer: if the answer came at 100 ms, the last tick at 95 ms and this tick at 130
        // ms, the page gets 30 ms and the pass gets 35 ms.
        const auto tick = [&](qint64 now) {
            longest = std::max(longest, now - lastTick);
            stepLongest = std::max(stepLongest, now - lastTick);
            if (answerAt >= 0)
                pageLongest = std::max(pageLongest, now - std::max(lastTick, answerAt));
            lastTick = now;
        };
        QObject::connect(&ticker, &QTimer::timeout, &ticker, [&] { tick(clock.nsecsElapsed()); });
        // The connections below capture locals by reference; destroying this object when scroll
        // returns disconnects them.
        QObject context;
        QObject::connect(m_page->timeline(), &PhotoRowList::itemCountChanged, &context,
                         [&] { pageIn = answerAt >= 0; });
        // The first frame after the rows went in closes that page's window: its final gap is added
        // and the page state resets for the next answer.
        QObject::connect(m_window.get(), &QQuickWindow::frameSwapped, &context, [&] {
            if (!pageIn) return;
            tick(clock.nsecsElapsed());
            result.pageStalls.push_back(pageLongest / 1e6);
            pageIn = false;
            answerAt = -1;
            pageLongest = 0;
        });
        ticker.start();
        for (;;) {
            const qreal y = list->property("contentY").toReal();
            const qreal top = list->property("originY").toReal();
            // The last reachable position: with originY 0, contentHeight 5000 and height 700, end
            // is 4300.
            const qreal end = top + list->property("contentHeight").toReal() - list->height();
            // The half-pixel tolerance absorbs fractional positions at the ends.
            if (down && y >= end - 0.5) {
                // The pass stops only when every photo counted by total() is in the timeline and
                // no request is in flight; otherwise it keeps drawing frames while the next page
                // is requested.
                if (m_page->timeline()->itemCount() >= m_page->total() && !m_page->loading()) break;
                // At the end before the next page: wait for it as a user would.
                waitFrame(m_window.get());
                continue;
            }
            if (!down && y <= top + 0.5) break;
            // Moves one viewport height per step, clamped so that the last step lands exactly on
            // the end or the top.
            list->setProperty("contentY", down ? std::min(y + list->height(), end)
                                               : std::max(y - list->height(), top));
            waitFrame(m_window.get());
            // Ticking after the frame makes each step's gap include the time taken to draw that
            // frame.
            tick(clock.nsecsElapsed());
            result.stepStalls.push_back(stepLongest / 1e6);
            stepLongest = 0;
            ++result.steps;
        }
        ticker.stop();
        // Closes the gap between the last tick and the end of the pass.
        tick(clock.nsecsElapsed());
        // Cleared so that later answers are not stamped against a clock that has gone.
        answerClock = nullptr;
        result.longestStall = longest / 1e6;
        for (double s : result.pageStalls)
            result.longestAtPage = std::max(result.longestAtPage, s);
        result.seconds = clock.elapsed() / 1000.0;
        return result;
    }

    QQuickWindow *window() const { return m_window.get(); }

private:
    testsupport::QmlHarness *m_qml;
    QSize m_size;
    std::unique_ptr<QQuickWindow> m_window;
    std::unique_ptr<QObject> m_view;
    PhotosPage *m_page = nullptr;
};

// Per-run numbers that main compares across runs to find the worst.
struct Outcome {
    double longestStall = 0; // ms, scrolling down or back up
    qint64 growthKiB = 0;    // resident memory at the end over the top
};

// Every call builds a new server, photo tree and window, so no run sees another run's caches.
Outcome run(int count, int months, bool thumbs) {
    testsupport::SignedIn server;
    server.account.device = QStringLiteral("bench");
    if (!server.start()) fail(QStringLiteral("the server did not start"));
    std::shared_ptr<ApiClient> api = server.session()->api();

    QElapsedTimer made;
    made.start();
    makePhotos(server.driveRoot(), count, months, thumbs);
    const double makeMs = made.elapsed();

    // The answers' stages apart: the bare parse next to the grouping of the same entries.
    std::vector<QByteArray> pages;
    // All pages are fetched before timing starts, so network time is left out of the parse, decode
    // and grouping figures; 10,000 photos take 50 requests.
    for (qint64 offset = 0; offset < count; offset += 200)
        pages.push_back(testsupport::run(fetchRaw(api, offset), 60000));
    double parseMs = 0;
    double decodeMs = 0;
    double groupMs = 0;
    PhotoRowList grouped;
    grouped.setColumns(7);
    // Each page is timed in three stages (parse, decode, incremental append), and each stage's
    // times are summed over all pages.
    for (const QByteArray &bytes : pages) {
        QElapsedTimer t;
        t.start();
        const QJsonDocument doc = QJsonDocument::fromJson(bytes);
        parseMs += t.nsecsElapsed() / 1e6;
        t.restart();
        const PhotosResult result = PhotosResult::fromJson(doc.object());
        decodeMs += t.nsecsElapsed() / 1e6;
        t.restart();
        grouped.append(result.entries);
        groupMs += t.nsecsElapsed() / 1e6;
    }
    if (grouped.itemCount() != count) fail(QStringLiteral("the pages lost photos"));
    QElapsedTimer whole;
    whole.start();
    // Grouping all items in one call, to compare with the page-by-page appends above.
    const QList<MonthGroup> groups = PhotoRowList::groupsOf(grouped.items());
    const double groupAllMs = whole.nsecsElapsed() / 1e6;
    const qsizetype groupCount = groups.size();
    const qsizetype rowCount = grouped.rowCount();
    // Freed before the window opens so that these buffers do not count toward the memory read at
    // the top.
    grouped.clear();
    pages.clear();

    auto qml = std::make_unique<testsupport::QmlHarness>();
    Bench bench(qml.get(), {1000, 700});
    bench.open();
    // The first screen's thumbnails in.
    spinFor(1500);
    waitFrame(bench.window());
    // Read after the first screen and its thumbnails are drawn; this is the baseline for both
    // growth figures.
    const qint64 rssTop = statusKiB("VmRSS");
    const int loadedTop = bench.page()->timeline()->itemCount();

    // Cleared so that the request log below shows only the requests of the downward pass.
    server->clearRequests();
    const Scroll down = bench.scroll(true);
    // The pause lets late thumbnails and decodes settle before the memory at the end is read.
    spinFor(1500);
    const qint64 rssEnd = statusKiB("VmRSS");
    const int widestEnd = widestDecoded(bench.grid());
    QStringList offsets;
    for (const auto &r : server.requests("GET", QStringLiteral("/api/v1/files/photos")))
        offsets << r.queryValue(QStringLiteral("offset"));
    const int thumbsAsked = server.count("GET", QStringLiteral("/api/v1/files/thumb"));
    const Scroll up = bench.scroll(false);
    spinFor(1500);
    const qint64 rssBack = statusKiB("VmRSS");
    // VmHWM is the process's high-water mark since it started, so after the first run it also
    // covers earlier runs.
    const qint64 peak = statusKiB("VmHWM");
    const int loaded = bench.page()->timeline()->itemCount();
    bench.close();
    qml.reset();
    api.reset();
    server.tearDown();

    std::vector<double> pageStalls = down.pageStalls;
    say(QStringLiteral("%1 photos over %2 months%9; window 1000 x 700 (%3 columns); platform %4, "
                       "%5 backend; photos made in %6 s; load %7")
            .arg(count)
            .arg(months)
            .arg(PhotosPage::columnsFor(1000))
            .arg(QGuiApplication::platformName())
            .arg(QQuickWindow::sceneGraphBackend().isEmpty() ? QStringLiteral("default")
                                                             : QQuickWindow::sceneGraphBackend())
            .arg(makeMs / 1000, 0, 'f', 1)
            .arg(loadAverage())
            .arg(thumbs ? QString() : QStringLiteral(" (no thumbnails)")));
    say(QStringLiteral("  grouping %1 entries in pages of 200 (PhotoRowList::append) %2 ms; "
                       "all at once %3 ms; %4 groups, %5 rows")
            .arg(count)
            .arg(groupMs, 0, 'f', 1)
            .arg(groupAllMs, 0, 'f', 1)
            .arg(groupCount)
            .arg(rowCount));
    say(QStringLiteral("  (r) QJsonDocument::fromJson of the same %1 answers            %2 ms; "
                       "PhotosResult::fromJson after it %3 ms")
            .arg(count / 200 + (count % 200 ? 1 : 0))
            .arg(parseMs, 0, 'f', 1)
            .arg(decodeMs, 0, 'f', 1));
    say(QStringLiteral("  scroll down: %1 screens in %2 s, pages asked at offsets %3")
            .arg(down.steps)
            .arg(down.seconds, 0, 'f', 1)
            .arg(offsets.join(u',')));
    say(QStringLiteral("    thumbnails asked while scrolling down: %1").arg(thumbsAsked));
    say(QStringLiteral("    longest event-loop stall (1 ms timer), whole pass  %1 ms")
            .arg(down.longestStall, 0, 'f', 1));
    std::vector<double> steps = down.stepStalls;
    std::sort(steps.begin(), steps.end());
    say(QStringLiteral(
            "    per screen step: median %1 ms, 95th percentile %2 ms, %3 of %4 over 50 ms")
            .arg(median(steps), 0, 'f', 1)
            .arg(steps.empty() ? 0.0 : steps[size_t(steps.size() * 0.95)], 0, 'f', 1)
            .arg(std::count_if(steps.begin(), steps.end(), [](double v) { return v > 50; }))
            .arg(steps.size()));
    say(QStringLiteral(
            "    longest from a page's answer to its first frame    %1 ms (median %2 ms over "
            "%3 pages)")
            .arg(down.longestAtPage, 0, 'f', 1)
            .arg(median(pageStalls), 0, 'f', 1)
            .arg(pageStalls.size()));
    say(QStringLiteral("  scroll back up: %1 screens in %2 s, longest stall %3 ms")
            .arg(up.steps)
            .arg(up.seconds, 0, 'f', 1)
            .arg(up.longestStall, 0, 'f', 1));
    say(QStringLiteral("  resident memory (VmRSS): top with %1 loaded %2; end with %3 loaded %4 "
                       "(growth %5); back at the top %6 (growth %7); peak %8")
            .arg(loadedTop)
            .arg(mib(rssTop))
            .arg(loaded)
            .arg(mib(rssEnd))
            .arg(mib(rssEnd - rssTop))
            .arg(mib(rssBack))
            .arg(mib(rssBack - rssTop))
            .arg(mib(peak)));
    say(QStringLiteral("  widest decoded picture held at the end: %1 px (pictures are 320 px wide; "
                       "cells ask for 256 and decode at 300)")
            .arg(widestEnd));
    // The stall reported is the worse of the two passes; growth is end minus top and can be
    // negative.
    return {std::max(down.longestStall, up.longestStall), rssEnd - rssTop};
}

} // namespace

int main(int argc, char **argv) {
    // Falls back to offscreen only when no platform is chosen and no display is available; a
    // choice made by the caller always stands.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
    platform::startProcess();
    // Installed before the application exists, and the filter rule enables the debug messages that
    // onMessage stamps.
    previousHandler = qInstallMessageHandler(onMessage);
    QLoggingCategory::setFilterRules(QStringLiteral("kiruno.network.answers.debug=true"));
    QGuiApplication app(argc, argv);

    QCommandLineParser parser;
    parser.addOptions(
        {{QStringLiteral("photos"), QStringLiteral("Photos on the drive."), "n", "10000"},
         {QStringLiteral("months"), QStringLiteral("Months they spread over."), "n", "30"},
         {QStringLiteral("runs"), QStringLiteral("Runs, each measured apart."), "n", "5"},
         {QStringLiteral("no-thumbs"),
          QStringLiteral("Photos without server thumbnails: cells show kind icons.")}});
    parser.process(app);
    const int photos = std::max(1, parser.value(QStringLiteral("photos")).toInt());
    // Capping months at the photo count gives every month at least one photo, because makePhotos
    // always writes a real file for each month.
    const int months = std::clamp(parser.value(QStringLiteral("months")).toInt(), 1, photos);
    const int runs = std::max(1, parser.value(QStringLiteral("runs")).toInt());
    try {
        QStringList stalls;
        QStringList growths;
        double worstStall = 0;
        qint64 worstGrowth = 0;
        for (int i = 0; i < runs; ++i) {
            const Outcome outcome = run(photos, months, !parser.isSet(QStringLiteral("no-thumbs")));
            stalls << QString::number(outcome.longestStall, 'f', 1);
            growths << mib(outcome.growthKiB);
            worstStall = std::max(worstStall, outcome.longestStall);
            worstGrowth = std::max(worstGrowth, outcome.growthKiB);
        }
        say(QStringLiteral("longest stall of each of %1 runs: %2 ms (worst %3 ms, goal 50 ms); "
                           "memory growth: %4 (worst %5, goal 64 MiB); load %6")
                .arg(runs)
                .arg(stalls.join(QStringLiteral(", ")))
                .arg(worstStall, 0, 'f', 1)
                .arg(growths.join(QStringLiteral(", ")))
                .arg(mib(worstGrowth))
                .arg(loadAverage()));
        return 0;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_photos: %s\n", e.what());
        return 1;
    }
}
