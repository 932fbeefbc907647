/*
 * Checks HttpTransport against a local cpp-httplib server: the exact wire form of each request,
 * the reuse of connections and kept handles, streaming into sinks, waits, failure kinds, TLS,
 * redirects and destruction mid-request. TestServer binds in its constructor, takes its routes,
 * and then start() runs it on a thread of its own. Handlers record what arrives under a mutex and
 * may stall until the destructor releases them. init builds a fresh server with every route before
 * each test and cleanup destroys it, while testsupport::run or drive carry the transport's
 * coroutines to completion.
 */
#include "certificate.h"
#include "coro.h"
#include "httptransport.h"
#include "unusedport.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// Registers HttpFailure with the meta-type system so that failures_data can use it as a column
// type.
Q_DECLARE_METATYPE(HttpFailure)

namespace {

struct Received {
    std::string method;
    std::string path;
    httplib::Headers headers;
    std::string body;
    // This is the client's source port: two requests with the same value came over one connection,
    // which onlyIdempotentRequestsReuseConnections counts on.
    int peerPort = -1; // tells connections apart
};

// A cpp-httplib server on 127.0.0.1 and an ephemeral port, recording what reaches it.
// Handlers that stall wait until the test ends, never on a clock of their own.
class TestServer {
public:
    // Listening starts here; connections wait in the backlog until start().
    TestServer() : m_server(std::make_unique<httplib::Server>()) { bind(); }
    // Serves https with the given PEM files.
    TestServer(const QString &certPath, const QString &keyPath)
        : m_server(std::make_unique<httplib::SSLServer>(certPath.toLocal8Bit().constData(),
                                                        keyPath.toLocal8Bit().constData())) {
        bind();
    }
    // Releases stalled handlers first, so no handler is still blocked in stall() while the server
    // stops and its thread is joined.
    ~TestServer() {
        {
            std::lock_guard lock(m_mutex);
            m_released = true;
        }
        m_wake.notify_all();
        m_server->stop();
        if (m_thread.joinable()) m_thread.join();
    }
    // Call once every handler is in place. Returns when the server runs: stop() before that
    // would be lost and the server thread would never end.
    void start() {
        // listen_after_bind blocks for the server's whole lifetime, so it runs on its own thread.
        // The port was already chosen by bind() in the constructor, which is why url() works
        // before start().
        m_thread = std::thread([this] { m_server->listen_after_bind(); });
        while (!m_server->is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    httplib::Server &server() { return *m_server; }
    int port() const { return m_port; }
    // The path is pasted in as it is, so it may carry a query.
    QUrl url(const QString &path) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path));
    }

    void record(const httplib::Request &req) {
        std::lock_guard lock(m_mutex);
        // Called on the server's worker threads, so the list is touched only under the mutex.
        m_received.push_back({req.method, req.path, req.headers, req.body, req.remote_port});
    }
    std::vector<Received> received() {
        std::lock_guard lock(m_mutex);
        // Returns a copy, so a test can inspect it while handlers go on recording.
        return m_received;
    }
    // Blocks a handler until the server shuts down.
    void stall() {
        std::unique_lock lock(m_mutex);
        // The predicate makes a stall that begins after the release return at once, and it ignores
        // spurious wakeups.
        m_wake.wait(lock, [this] { return m_released; });
    }

private:
    void bind() { m_port = m_server->bind_to_any_port("127.0.0.1"); }

    std::unique_ptr<httplib::Server> m_server;
    int m_port = 0;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_released = false;
    std::vector<Received> m_received;
};

// Makes deterministic test bytes: byte i is (i*31 + i/4099) & 0xff, so byte 1 is 31 and byte 9 is
// 279 & 0xff = 23. The i/4099 term raises every byte by one more every 4099 bytes, which breaks
// the 256-byte period that i*31 alone would have.
QByteArray pattern(qsizetype size) {
    QByteArray data(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        data[i] = static_cast<char>((i * 31 + i / 4099) & 0xff);
    return data;
}

// An absent header reads as an empty string, so a comparison with "" passes only when the header
// is missing or empty.
std::string header(const Received &r, const char *name) {
    auto it = r.headers.find(name);
    return it == r.headers.end() ? std::string() : it->second;
}

// Runs the request to the end and returns its HttpFailure, storing the detail text if asked. Any
// other exception passes through, and a success ends the program, since every caller expects a
// failure.
HttpFailure failureOf(QCoro::Task<HttpResponse> task, QString *detail = nullptr) {
    try {
        testsupport::run(std::move(task));
    } catch (const HttpError &e) {
        if (detail) *detail = e.detail();
        return e.failure();
    }
    qFatal("request unexpectedly succeeded");
}

// 3 MiB plus 123 bytes is 3145851, so the 64 KiB pieces served below end in a short last piece of
// 123 bytes.
const QByteArray kBig = pattern(3 * 1024 * 1024 + 123);

} // namespace

class TestHttpTransport : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void roundTrip_data();
    void roundTrip();
    void onlyIdempotentRequestsReuseConnections();
    void keptHandlesCarryNothingOver();
    void streamsBody();
    void sinkRefusingHeadCollectsBody();
    void refusedBodyIsBounded_data();
    void refusedBodyIsBounded();
    void sinkRefusingDataCancels();
    void bodyWaitIsForSilence();
    void eachWaitEndsAtItsOwnLimit();
    void failures_data();
    void failures();
    void tls_data();
    void tls();
    void sameOriginRedirect_data();
    void sameOriginRedirect();
    void redirectLoopStops();
    void crossOriginRedirectNotFollowed();
    void destroyedWhileInFlight_data();
    void destroyedWhileInFlight();
    void overlappingRequests();
    void requestStartedByAnAnswerLeavesAtOnce();
    void abandonedRequestEndsWithTransport();

private:
    std::unique_ptr<TestServer> m_server;
};

// Builds a new server for each test function and data row, so received() holds only that test's
// requests; every route must be registered before start().
void TestHttpTransport::init() {
    m_server = std::make_unique<TestServer>();
    TestServer *s = m_server.get();
    auto &srv = s->server();
    auto echo = [s](const httplib::Request &req, httplib::Response &res) {
        s->record(req);
        // Status 201 and X-Reply show that the answer came from this handler and not from a
        // default.
        res.status = 201;
        res.set_header("X-Reply", "yes");
        res.set_content(req.body, "application/octet-stream");
    };
    srv.Get("/echo", echo);
    srv.Put("/echo", echo);
    srv.Post("/echo", echo);
    srv.Delete("/echo", echo);
    srv.Patch("/echo", echo);
    srv.Get("/big", [s](const httplib::Request &req, httplib::Response &res) {
        s->record(req);
        // A content provider with a known total sets Content-Length. cpp-httplib calls it again at
        // the advanced offset, at most 64 KiB per call, until all 3145851 bytes are out.
        res.set_content_provider(kBig.size(), "application/octet-stream",
                                 [](size_t offset, size_t length, httplib::DataSink &sink) {
                                     const size_t n = std::min<size_t>(length, 64 * 1024);
                                     return sink.write(kBig.constData() + offset, n);
                                 });
    });
    // A long error answer, as a broken proxy might send one.
    srv.Get("/long-error", [](const httplib::Request &req, httplib::Response &res) {
        res.status = 502;
        const auto piece = [](size_t offset, httplib::DataSink &sink) {
            // The last piece takes what is left: at offset 3145728 that is 123 bytes.
            const size_t n = std::min<size_t>(64 * 1024, kBig.size() - offset);
            return sink.write(kBig.constData() + offset, n);
        };
        // The chunked variant declares no length and signals its end with done() once the offset
        // reaches the size.
        if (req.has_param("chunked")) {
            res.set_chunked_content_provider("text/html",
                                             [piece](size_t offset, httplib::DataSink &sink) {
                                                 if (offset < size_t(kBig.size()))
                                                     return piece(offset, sink);
                                                 sink.done();
                                                 return true;
                                             });
        } else {
            res.set_content_provider(kBig.size(), "text/html",
                                     [piece](size_t offset, size_t, httplib::DataSink &sink) {
                                         return piece(offset, sink);
                                     });
        }
    });
    srv.Get("/missing", [](const httplib::Request &, httplib::Response &res) {
        res.status = 404;
        res.set_content(R"({"error":"нет"})", "application/json");
    });
    srv.Get("/stall-head", [s](const httplib::Request &req, httplib::Response &res) {
        s->record(req);
        // The request is recorded before the stall, so a test can see it arrived while no head has
        // been sent.
        s->stall();
        res.set_content("late", "text/plain");
    });
    srv.Get("/stall-body", [s](const httplib::Request &req, httplib::Response &res) {
        s->record(req);
        res.set_content_provider(100, "text/plain",
                                 [s](size_t offset, size_t, httplib::DataSink &sink) {
                                     // Declares 100 bytes but sends only the first 10, then
                                     // stalls; returning false after the release abandons the
                                     // rest.
                                     if (offset == 0) return sink.write("0123456789", 10);
                                     s->stall();
                                     return false;
                                 });
    });
    // Twenty pieces 50 ms apart: a body longer than a wait that no gap comes near.
    srv.Get("/trickle", [](const httplib::Request &, httplib::Response &res) {
        res.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink &sink) {
            if (offset >= 200) {
                sink.done();
                return true;
            }
            // Every piece but the first waits 50 ms: 19 gaps, about 950 ms in all, for 200 bytes.
            if (offset > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            return sink.write("0123456789", 10);
        });
    });
    srv.Get("/cut", [](const httplib::Request &, httplib::Response &res) {
        res.set_content_provider(1000, "text/plain",
                                 [](size_t offset, size_t, httplib::DataSink &sink) {
                                     // Declares 1000 bytes, sends 10, and refuses the next call,
                                     // so the connection ends short of the declared length.
                                     return offset == 0 && sink.write("0123456789", 10);
                                 });
    });
    auto target = [s](const httplib::Request &req, httplib::Response &res) {
        s->record(req);
        res.set_content("arrived", "text/plain");
    };
    srv.Get("/target", target);
    srv.Post("/target", target);
    srv.Put("/target", target);
    auto redirect = [s](const httplib::Request &req, httplib::Response &res) {
        s->record(req);
        // The status comes from the query and must be present. Location is the given "to" address,
        // or the relative /target when none is given.
        res.status = std::stoi(req.get_param_value("status"));
        std::string location = req.get_param_value("to");
        res.set_header("Location", location.empty() ? "/target" : location);
    };
    srv.Get("/redirect", redirect);
    srv.Post("/redirect", redirect);
    srv.Put("/redirect", redirect);
    srv.Get("/loop", [](const httplib::Request &, httplib::Response &res) {
        // Redirects to itself without end, so only the transport's own limit stops the chain.
        res.set_redirect("/loop", 302);
    });
    s->start();
}

void TestHttpTransport::cleanup() {
    // Destroying the server releases any stalled handler and joins its thread before the next test
    // starts.
    m_server.reset();
}

void TestHttpTransport::roundTrip_data() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("GET") << QByteArray("GET") << QByteArray();
    QTest::newRow("PUT binary") << QByteArray("PUT") << pattern(2 * 1024 * 1024 + 7);
    QTest::newRow("POST json") << QByteArray("POST") << QByteArray(R"({"name":"Отчёт"})");
    QTest::newRow("POST empty") << QByteArray("POST") << QByteArray();
    QTest::newRow("DELETE") << QByteArray("DELETE") << QByteArray();
    QTest::newRow("PATCH") << QByteArray("PATCH") << QByteArray("x");
}

// The wire form is exactly what was asked: method, headers, body, a Content-Length for
// every method that may carry a body, and no 100-continue handshake.
void TestHttpTransport::roundTrip() {
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, body);

    HttpTransport transport;
    HttpRequest request;
    request.method = method;
    request.url = m_server->url("/echo");
    request.headers = {{"Authorization", "Bearer t0ken"}, {"X-Custom", "a b;c"}};
    // Content-Type is set only when there is a body, so the empty-body rows expect none on the
    // wire.
    if (!body.isEmpty())
        request.headers.append(
            qMakePair(QByteArray("Content-Type"), QByteArray("application/octet-stream")));
    request.body = body;
    const HttpResponse response = testsupport::run(transport.send(request));

    QCOMPARE(response.status, 201);
    QCOMPARE(response.header("x-reply"), QByteArray("yes"));
    // The echo returns the body unchanged, so its length equals what was sent.
    QCOMPARE(response.contentLength, body.size());
    QVERIFY(response.body == body);

    const auto received = m_server->received();
    QCOMPARE(received.size(), size_t(1));
    const Received &r = received.front();
    QCOMPARE(QByteArray::fromStdString(r.method), method);
    QCOMPARE(header(r, "Authorization"), std::string("Bearer t0ken"));
    QCOMPARE(header(r, "X-Custom"), std::string("a b;c"));
    QVERIFY(!r.headers.count("Expect"));
    QVERIFY(QByteArray::fromStdString(r.body) == body);
    // GET carries no Content-Length at all; the other methods carry one even when the body is
    // empty, as "0" for the "POST empty" row.
    if (method == "GET") {
        QVERIFY(!r.headers.count("Content-Length"));
    } else {
        QCOMPARE(header(r, "Content-Length"), std::to_string(body.size()));
        QCOMPARE(header(r, "Content-Type"),
                 std::string(body.isEmpty() ? "" : "application/octet-stream"));
    }
}

// Easy handles are kept and taken up by the next requests, of the same kind or not: each
// request's wire form is its own, whatever went out before it on the same handles.
void TestHttpTransport::keptHandlesCarryNothingOver() {
    struct Step {
        QByteArray method;
        QByteArray body;
        QByteArray type;
    };
    // Twelve steps that vary methods, body sizes and content types, so each kept handle meets a
    // request unlike its last one.
    const QList<Step> sequence{
        {"POST", R"({"path":"/a.txt","size":1})", "application/json"},
        {"PUT", "one", "application/octet-stream"},
        {"GET", "", ""},
        {"POST", R"({"path":"/длинное имя.txt","size":12345})", "application/json"},
        {"PUT", pattern(200 * 1024 + 3), "application/octet-stream"},
        {"PUT", "two!", "application/octet-stream"},
        {"PUT", "three", "text/plain"}, // the same kind of request with other headers
        {"DELETE", "", ""},
        {"PATCH", "x", "text/plain"},
        {"POST", "", ""},
        {"POST", R"({"p":2})", "application/json"},
        {"GET", "", ""},
    };
    HttpTransport transport;
    // Twice over: every kind follows every other and itself.
    for (int pass = 0; pass < 2; ++pass) {
        for (const Step &step : sequence) {
            HttpRequest request;
            request.method = step.method;
            request.url = m_server->url("/echo");
            request.body = step.body;
            // Steps without a type send no Content-Type header at all, and the check below expects
            // it to be absent.
            if (!step.type.isEmpty()) request.headers = {{"Content-Type", step.type}};
            const HttpResponse response = testsupport::run(transport.send(request));
            QCOMPARE(response.status, 201);
            QVERIFY(response.body == step.body);
        }
    }
    const auto received = m_server->received();
    QCOMPARE(received.size(), size_t(2 * sequence.size()));
    for (size_t i = 0; i < received.size(); ++i) {
        // Requests are checked in order against the step that sent them: with 12 steps,
        // received[13] belongs to sequence[1], the PUT of "one".
        const Step &step = sequence.at(qsizetype(i % size_t(sequence.size())));
        const Received &r = received[i];
        const QByteArray what = step.method + ' ' + QByteArray::number(qulonglong(i));
        QVERIFY2(QByteArray::fromStdString(r.method) == step.method, what.constData());
        QVERIFY2(QByteArray::fromStdString(r.body) == step.body, what.constData());
        QVERIFY2(header(r, "Content-Type") == step.type.toStdString(), what.constData());
        if (step.method == "GET")
            QVERIFY2(!r.headers.count("Content-Length"), what.constData());
        else
            QVERIFY2(header(r, "Content-Length") == std::to_string(step.body.size()),
                     what.constData());
    }
}

// A request that must not be sent twice may reuse a connection only because its body cannot
// be sent again (curl's silent resend needs a rewind it refuses); one without a body takes a
// new connection, on which curl never resends. The others reuse as they like.
void TestHttpTransport::onlyIdempotentRequestsReuseConnections() {
    struct Step {
        QByteArray method;
        QByteArray body;
        bool reuses;
    };
    // The test server closes a connection after its fifth request: none here gets that far.
    const QList<Step> sequence{{"GET", "", false},   {"PUT", "x", true},  {"POST", "x", true},
                               {"PATCH", "x", true}, {"POST", "", false}, {"DELETE", "", true},
                               {"PATCH", "", false}, {"GET", "", true}};
    HttpTransport transport;
    for (const Step &step : sequence) {
        HttpRequest request;
        request.method = step.method;
        request.url = m_server->url("/echo");
        request.body = step.body;
        QCOMPARE(testsupport::run(transport.send(request)).status, 201);
    }
    const auto received = m_server->received();
    QCOMPARE(received.size(), size_t(sequence.size()));
    // A port already seen means the request used an existing connection. The first GET finds none,
    // the PUT with a body then reuses that connection, and the empty POST must appear on a port
    // not seen before.
    QSet<int> seen;
    for (qsizetype i = 0; i < sequence.size(); ++i) {
        const int port = received[size_t(i)].peerPort;
        QVERIFY2(seen.contains(port) == sequence[i].reuses,
                 qPrintable(QStringLiteral("step %1: %2").arg(i).arg(sequence[i].method)));
        seen.insert(port);
    }
}

void TestHttpTransport::streamsBody() {
    HttpTransport transport;
    int heads = 0;
    int pieces = 0;
    QByteArray streamed;
    HttpResponse head;
    HttpSink sink;
    sink.onHead = [&](const HttpResponse &h) {
        ++heads;
        head = h;
        return true;
    };
    sink.onData = [&](QByteArrayView piece) {
        // A slow first piece lets more arrive than the transport queues, so curl is paused
        // and resumed on the way.
        if (pieces++ == 0) QTest::qWait(200);
        streamed.append(piece);
        return true;
    };
    HttpRequest request;
    request.url = m_server->url("/big");
    const HttpResponse response = testsupport::run(transport.send(request, sink));

    // The head is delivered once, before the data, with the full declared length.
    QCOMPARE(heads, 1);
    QCOMPARE(head.status, 200);
    QCOMPARE(head.contentLength, kBig.size());
    QCOMPARE(head.header("content-type"), QByteArray("application/octet-stream"));
    QCOMPARE(response.status, 200);
    // With a sink, the body goes only to onData, so the final response carries none.
    QVERIFY(response.body.isEmpty());
    QCOMPARE(streamed.size(), kBig.size());
    QVERIFY(streamed == kBig);
}

void TestHttpTransport::sinkRefusingHeadCollectsBody() {
    HttpTransport transport;
    bool gotData = false;
    HttpSink sink;
    // The sink accepts only a 200, so the 404's body is kept in the response and onData never
    // runs.
    sink.onHead = [](const HttpResponse &h) { return h.status == 200; };
    sink.onData = [&](QByteArrayView) { return gotData = true; };
    HttpRequest request;
    request.url = m_server->url("/missing");
    const HttpResponse response = testsupport::run(transport.send(request, sink));

    QCOMPARE(response.status, 404);
    QCOMPARE(response.body, QByteArray(R"({"error":"нет"})"));
    QVERIFY(!gotData);
}

void TestHttpTransport::refusedBodyIsBounded_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("declared length") << "/long-error";
    QTest::newRow("chunked") << "/long-error?chunked=1";
}

// Only the beginning of a refused body is kept, and the transfer ends there.
void TestHttpTransport::refusedBodyIsBounded() {
    QFETCH(QString, path);
    HttpTransport transport;
    HttpSink sink;
    sink.onHead = [](const HttpResponse &) { return false; };
    HttpRequest request;
    request.url = QUrl(m_server->url("/").toString() + path.mid(1));
    const HttpResponse response = testsupport::run(transport.send(request, sink));

    QCOMPARE(response.status, 502);
    // Exactly kMaxRefusedBody bytes are kept, and they are the first ones of kBig, whether the
    // length was declared or chunked.
    QCOMPARE(response.body.size(), HttpSink::kMaxRefusedBody);
    QVERIFY(response.body == kBig.left(HttpSink::kMaxRefusedBody));

    // A plain request on the same transport afterwards shows that the cut transfer left it usable.
    request.url = m_server->url("/echo");
    QCOMPARE(testsupport::run(transport.send(request)).status, 201);
}

void TestHttpTransport::sinkRefusingDataCancels() {
    HttpTransport transport;
    HttpSink sink;
    sink.onHead = [](const HttpResponse &) { return true; };
    // Refusing the first piece cancels the transfer, so the request ends with Canceled and not
    // with a partial body.
    sink.onData = [](QByteArrayView) { return false; };
    HttpRequest request;
    request.url = m_server->url("/big");
    QCOMPARE(failureOf(transport.send(request, sink)), HttpFailure::Canceled);

    // The transport stays usable after an abort.
    request.url = m_server->url("/echo");
    QCOMPARE(testsupport::run(transport.send(request)).status, 201);
}

void TestHttpTransport::bodyWaitIsForSilence() {
    HttpTransport transport;
    HttpRequest request;
    request.url = m_server->url("/trickle");
    // 500 ms is ten times any single gap of /trickle, and about half of its 950 ms of gaps in all.
    request.bodyTimeout = std::chrono::milliseconds(500);
    QElapsedTimer clock;
    clock.start();
    const HttpResponse response = testsupport::run(transport.send(request));
    QCOMPARE(response.body, QByteArray("0123456789").repeated(20));
    // The whole took longer than the wait: only silence ends a body.
    QVERIFY(clock.elapsed() > 500);
}

// Waits of different lengths overlap: each request times out at its own limit, a shorter one
// started last included, and a long one goes on meanwhile.
void TestHttpTransport::eachWaitEndsAtItsOwnLimit() {
    // Held by pointer so it can be destroyed at the end, which is what finishes the 60-second
    // request.
    auto transport = std::make_unique<HttpTransport>();
    const auto stalled = [&](int headMs) {
        HttpRequest request;
        request.url = m_server->url("/stall-head");
        request.headTimeout = std::chrono::milliseconds(headMs);
        return request;
    };
    testsupport::Outcome<HttpResponse> longWait, middle, shortest;
    // drive starts all three requests at once and fills each Outcome when its request ends.
    const QCoro::Task<> a = testsupport::drive(transport->send(stalled(60000)), &longWait);
    const QCoro::Task<> b = testsupport::drive(transport->send(stalled(1500)), &middle);
    const QCoro::Task<> c = testsupport::drive(transport->send(stalled(300)), &shortest);
    QTRY_VERIFY_WITH_TIMEOUT(middle.done && shortest.done, 30000);
    // The 60-second request is still waiting after both shorter ones have timed out.
    QVERIFY(!longWait.done);
    for (auto *out : {&middle, &shortest}) {
        QVERIFY(out->error);
        try {
            std::rethrow_exception(out->error);
        } catch (const HttpError &e) {
            QCOMPARE(e.failure(), HttpFailure::Timeout);
            // The detail names each request's own limit, so the two timeouts cannot be mixed up.
            QVERIFY2(e.detail().contains(out == &middle ? QStringLiteral("1500 ms")
                                                        : QStringLiteral("300 ms")),
                     qPrintable(e.detail()));
        }
    }
    // Destroying the transport resumes the long request, which is how longWait finishes without
    // its minute passing.
    transport.reset();
    QTRY_VERIFY(longWait.done);
}

void TestHttpTransport::failures_data() {
    // "{port}" is the test server's port, "{closed}" a port nobody listens on.
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("headMs");
    QTest::addColumn<int>("bodyMs");
    QTest::addColumn<HttpFailure>("expected");

    // Allows 300 ms for the head of a handler that does not answer until the server is destroyed.
    QTest::newRow("head timeout") << "http://127.0.0.1:{port}/stall-head" << 300 << 0
                                  << HttpFailure::Timeout;
    // The head and 10 bytes arrive, then the body stalls past its 300 ms wait.
    QTest::newRow("body timeout") << "http://127.0.0.1:{port}/stall-body" << 20000 << 300
                                  << HttpFailure::Timeout;
    // Uses a port that UnusedPort holds bound but never listening on, so the connection is
    // refused.
    QTest::newRow("refused") << "http://127.0.0.1:{closed}/" << 20000 << 0 << HttpFailure::Connect;
    QTest::newRow("closed mid-body")
        << "http://127.0.0.1:{port}/cut" << 20000 << 0 << HttpFailure::Closed;
    // A TLS handshake against the plain http server fails as Tls rather than as Connect.
    QTest::newRow("TLS to a plain server")
        << "https://127.0.0.1:{port}/echo" << 20000 << 0 << HttpFailure::Tls;
}

void TestHttpTransport::failures() {
    QFETCH(QString, url);
    QFETCH(int, headMs);
    QFETCH(int, bodyMs);
    QFETCH(HttpFailure, expected);

    HttpTransport transport;
    HttpRequest request;
    url.replace("{port}", QString::number(m_server->port()));
    // Kept alive to the end of the test, so the port stays bound while the request runs.
    const testsupport::UnusedPort unused;
    url.replace("{closed}", QString::number(unused.port()));
    request.url = QUrl(url);
    request.headTimeout = std::chrono::milliseconds(headMs);
    request.bodyTimeout = std::chrono::milliseconds(bodyMs);
    QString detail;
    QCOMPARE(failureOf(transport.send(request), &detail), expected);
    // Every failure kind comes with a detail text.
    QVERIFY(!detail.isEmpty());
}

void TestHttpTransport::tls_data() {
    QTest::addColumn<bool>("trusted");
    QTest::newRow("trusted CA file") << true;
    QTest::newRow("unknown issuer") << false;
}

void TestHttpTransport::tls() {
    QFETCH(bool, trusted);

    QTemporaryDir dir;
    // A certificate and key are generated into a temporary folder for this server only.
    QVERIFY(devserver::Certificate::generate(dir.path()));
    TestServer secure(devserver::Certificate::certPath(dir.path()),
                      devserver::Certificate::keyPath(dir.path()));
    secure.server().Get("/", [](const httplib::Request &, httplib::Response &res) {
        res.set_content("secret", "text/plain");
    });
    secure.start();

    HttpTransport transport;
    // Only the trusted row names the server's certificate file as the CA file; without it the
    // issuer is unknown and the request fails as Tls.
    if (trusted) transport.setCaFile(devserver::Certificate::certPath(dir.path()));
    HttpRequest request;
    request.url = QUrl(QStringLiteral("https://127.0.0.1:%1/").arg(secure.port()));
    if (trusted)
        QCOMPARE(testsupport::run(transport.send(request)).body, QByteArray("secret"));
    else
        QCOMPARE(failureOf(transport.send(request)), HttpFailure::Tls);
}

void TestHttpTransport::sameOriginRedirect_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<bool>("absolute");
    QTest::addColumn<QByteArray>("finalMethod");
    QTest::addColumn<bool>("keepsBody");

    // 301, 302 and 303 turn into a GET without a body, while 307 and 308 keep the method and the
    // body. The Authorization header survives all of them because the target is on the same
    // origin.
    QTest::newRow("302 GET") << 302 << QByteArray("GET") << false << QByteArray("GET") << false;
    QTest::newRow("302 absolute") << 302 << QByteArray("GET") << true << QByteArray("GET") << false;
    QTest::newRow("301 POST") << 301 << QByteArray("POST") << false << QByteArray("GET") << false;
    QTest::newRow("303 PUT") << 303 << QByteArray("PUT") << false << QByteArray("GET") << false;
    QTest::newRow("307 PUT") << 307 << QByteArray("PUT") << false << QByteArray("PUT") << true;
    QTest::newRow("308 POST") << 308 << QByteArray("POST") << true << QByteArray("POST") << true;
}

void TestHttpTransport::sameOriginRedirect() {
    QFETCH(int, status);
    QFETCH(QByteArray, method);
    QFETCH(bool, absolute);
    QFETCH(QByteArray, finalMethod);
    QFETCH(bool, keepsBody);

    HttpTransport transport;
    HttpRequest request;
    request.method = method;
    QUrl url = m_server->url("/redirect");
    QString query = QStringLiteral("status=%1").arg(status);
    // The absolute address is percent-encoded so that it stays a single query value.
    if (absolute) query += "&to=" + QUrl::toPercentEncoding(m_server->url("/target").toString());
    url.setQuery(query);
    request.url = url;
    request.headers = {{"Authorization", "Bearer t0ken"}};
    if (method != "GET") request.body = "payload";
    const HttpResponse response = testsupport::run(transport.send(request));

    QCOMPARE(response.status, 200);
    QCOMPARE(response.body, QByteArray("arrived"));
    const auto received = m_server->received();
    // Exactly two requests arrive: the redirecting one and the one at /target.
    QCOMPARE(received.size(), size_t(2));
    const Received &r = received.back();
    QCOMPARE(r.path, std::string("/target"));
    QCOMPARE(QByteArray::fromStdString(r.method), finalMethod);
    QCOMPARE(header(r, "Authorization"), std::string("Bearer t0ken"));
    QCOMPARE(r.body, std::string(keepsBody ? "payload" : ""));
}

void TestHttpTransport::redirectLoopStops() {
    HttpTransport transport;
    HttpRequest request;
    request.url = m_server->url("/loop");
    // /loop never stops redirecting, so the transport gives up with Redirect.
    QCOMPARE(failureOf(transport.send(request)), HttpFailure::Redirect);
}

void TestHttpTransport::crossOriginRedirectNotFollowed() {
    TestServer other;
    // The pattern ".*" matches every path, so any request that reaches this server is recorded.
    other.server().Get(".*", [&other](const httplib::Request &req, httplib::Response &res) {
        other.record(req);
        res.set_content("stolen", "text/plain");
    });
    other.start();
    HttpTransport transport;
    HttpRequest request;
    QUrl url = m_server->url("/redirect");
    // The other server listens on another port, which makes it a different origin.
    url.setQuery("status=302&to=" + QUrl::toPercentEncoding(other.url("/target").toString()));
    request.url = url;
    request.headers = {{"Authorization", "Bearer t0ken"}};
    QCOMPARE(failureOf(transport.send(request)), HttpFailure::Redirect);
    // Nothing reached the other server, so the bearer token was never sent there.
    QVERIFY(other.received().empty());
}

void TestHttpTransport::destroyedWhileInFlight_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("when");

    QTest::newRow("waiting for the head") << "/stall-head"
                                          << "outside";
    QTest::newRow("inside onHead") << "/big"
                                   << "head";
    QTest::newRow("inside onData") << "/big"
                                   << "data";
}

// Destroying the transport resumes the waiting coroutine with Canceled, also when it
// happens from inside the sink, while the transfer is being delivered.
void TestHttpTransport::destroyedWhileInFlight() {
    QFETCH(QString, path);
    QFETCH(QString, when);

    // QPointer turns null once the transport is deleted, which the checks below use to confirm
    // that the deletion happened.
    QPointer<HttpTransport> transport = new HttpTransport;
    HttpSink sink;
    sink.onHead = [&](const HttpResponse &) {
        // Deleting from inside the sink means the transport dies while it is delivering this very
        // transfer.
        if (when == "head") delete transport.data();
        return true;
    };
    sink.onData = [&](QByteArrayView) {
        if (when == "data") delete transport.data();
        return true;
    };
    HttpRequest request;
    request.url = m_server->url(path);

    testsupport::Outcome<HttpResponse> out;
    auto driver = testsupport::drive(transport->send(request, sink), &out);
    if (when == "outside") {
        // The request has reached the server, which holds back the head, so the transport is
        // surely still waiting.
        QTRY_VERIFY(!m_server->received().empty());
        QVERIFY(!out.done);
        delete transport.data();
        QVERIFY(out.done); // resumed by the destructor itself
    }
    // The head and data rows finish only once the sink has deleted the transport; 30 s is the cap.
    testsupport::waitFor(out, 30000);
    QVERIFY(transport.isNull());
    QVERIFY(out.error);
    try {
        std::rethrow_exception(out.error);
    } catch (const HttpError &e) {
        QCOMPARE(e.failure(), HttpFailure::Canceled);
    }
}

void TestHttpTransport::overlappingRequests() {
    constexpr int count = 24;
    HttpTransport transport;
    std::vector<testsupport::Outcome<HttpResponse>> outs(count);
    std::vector<QCoro::Task<>> drivers;
    QList<QByteArray> bodies;
    for (int i = 0; i < count; ++i) {
        HttpRequest request;
        // Every third request (i = 0, 3, … 21, eight in all) fetches /big. The other sixteen PUT
        // bodies of 100 KiB plus i bytes, each a different size, so an answer handed to the wrong
        // request would not match.
        request.method = i % 3 == 0 ? "GET" : "PUT";
        request.url = m_server->url(i % 3 == 0 ? "/big" : "/echo");
        if (request.method == "PUT") request.body = pattern(100 * 1024 + i);
        bodies.append(request.method == "PUT" ? request.body : kBig);
        drivers.push_back(testsupport::drive(transport.send(request), &outs[i]));
    }
    const auto allDone = [&] {
        return std::all_of(outs.begin(), outs.end(), [](const auto &o) { return o.done; });
    };
    QTRY_VERIFY_WITH_TIMEOUT(allDone(), 60000);
    for (int i = 0; i < count; ++i) {
        QVERIFY2(!outs[i].error, qPrintable(QString::number(i)));
        // Each answer is compared with the body expected for its own index.
        QVERIFY2(outs[i].value->body == bodies[i], qPrintable(QString::number(i)));
    }
}

// A request started by a coroutine that an answer resumed is on the wire before that coroutine
// goes on, as the next request of an upload queue: nothing else the turn does delays it.
void TestHttpTransport::requestStartedByAnAnswerLeavesAtOnce() {
    HttpTransport transport;
    const auto arrived = [this] {
        const std::vector<Received> all = m_server->received();
        return std::any_of(all.begin(), all.end(),
                           [](const Received &r) { return r.path == "/target"; });
    };
    bool seenBeforeGoingOn = false;
    const auto chain = [&]() -> QCoro::Task<> {
        HttpRequest first;
        first.url = m_server->url("/echo");
        co_await transport.send(first);
        HttpRequest next;
        next.url = m_server->url("/target");
        QCoro::Task<HttpResponse> sending = transport.send(next);
        // Still inside the turn that delivered the first answer: no event loop runs here.
        QElapsedTimer clock;
        clock.start();
        // Sleeps instead of running the event loop, so only what send() itself did can have put
        // the request on the wire; 20 s is the cap.
        while (!(seenBeforeGoingOn = arrived()) && clock.elapsed() < 20000)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        co_await std::move(sending);
    };
    testsupport::run(chain());
    QVERIFY(seenBeforeGoingOn);
}

// A request whose task nobody awaits any more still ends, at the latest with the
// transport, and leaves nothing behind.
void TestHttpTransport::abandonedRequestEndsWithTransport() {
    auto transport = std::make_unique<HttpTransport>();
    HttpRequest request;
    request.url = m_server->url("/stall-head");
    { auto dropped = transport->send(request); }
    // The task was dropped at the closing brace, yet its request still reaches the server, where
    // it stays stalled.
    QTRY_VERIFY(!m_server->received().empty());

    request.url = m_server->url("/echo");
    // The transport still answers a new request while the abandoned one is pending.
    QCOMPARE(testsupport::run(transport->send(request)).status, 201);
    // Destroying the transport ends the abandoned request before cleanup tears the server down.
    transport.reset();
}

// Generates a main that runs the tests with a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(TestHttpTransport)
#include "test_transport.moc"
