// Every way a request can fail, and the message the user gets for it.
#include "apiclient.h"
#include "coro.h"
#include "server.h"
#include "unusedport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <httplib.h>

#include <functional>
#include <map>
#include <thread>

using namespace std::chrono_literals;
using devserver::Fault;
using testsupport::run;

namespace {

// Exact user-facing texts for a timeout, a certificate failure and a failed connection; tests
// compare whole strings, so any change to the client's wording must be made here too.
const QString kTimeout = "Сервер не отвечает. Проверьте подключение.";
const QString kTls = "Не удалось установить защищённое соединение (проблема с сертификатом).";
const QString kConnect = "Не удалось подключиться к серверу. Проверьте адрес и сеть.";

// Fields copied from a caught ApiException; the defaults, status -1 and empty texts, remain when
// no exception is thrown, so an unexpected success fails the comparisons.
struct Caught {
    int status = -1;
    QString code;
    QString message;
    std::optional<QJsonObject> body;
};

// Drops a task's result, so calls returning different types fit in the single map of calls in
// lostAnswerNotResent.
template <typename T> QCoro::Task<> discard(QCoro::Task<T> task) {
    co_await std::move(task);
}

// Runs the task to its end through run and keeps only an ApiException; any other exception
// propagates and fails the test.
template <typename T> Caught failureOf(QCoro::Task<T> task) {
    try {
        run(std::move(task));
    } catch (const ApiException &e) {
        return {e.status(), e.code(), e.message(), e.body()};
    }
    return {};
}

} // namespace

// One development server serves every test; faults a test adds are removed in cleanup so they do
// not reach the next test.
class FailuresTest : public QObject {
    Q_OBJECT

    testsupport::Server m_server;
    QString m_token;

    // Builds a client on the shared server with 400 ms timeouts, well below the 3000 ms stalls, so
    // stall tests end quickly; the optional callback is the client's unauthorized hook.
    std::unique_ptr<ApiClient> client(std::function<void()> onUnauthorized = {}) {
        auto api = std::make_unique<ApiClient>(m_server->baseUrl(), nullptr, m_token,
                                               std::move(onUnauthorized));
        api->setTimeouts(400ms, 400ms);
        return api;
    }

private slots:
    void initTestCase() {
        QVERIFY(m_server.start());
        m_token = m_server->issueToken("demo");
    }
    void cleanup() { m_server->clearFaults(); }
    void cleanupTestCase() { m_server.tearDown(); }

    void connectionRefused() {
        // Holds a port with no listener for the length of the test, so the connection is refused.
        const testsupport::UnusedPort closed;
        ApiClient api(QString("http://127.0.0.1:%1").arg(closed.port()));
        const Caught c = failureOf(api.info());
        QCOMPARE(c.status, 0);
        QCOMPARE(c.code, QString("network"));
        QCOMPARE(c.message, kConnect);
        // A download that cannot connect gets a shorter message and must not leave the target file
        // behind.
        const Caught d = failureOf(api.downloadTo("/a", m_server.path("never"), {}, {}));
        QCOMPARE(d.message, QString("Не удалось подключиться к серверу."));
        QVERIFY(!QFile::exists(m_server.path("never")));
    }

    // Runs only inside a private network namespace (see CMakeLists.txt).
    void testUnresolvableHost() {
        // Skipped unless KIRUNO_ISOLATED_NET is exactly "1".
        if (qEnvironmentVariable("KIRUNO_ISOLATED_NET") != "1")
            QSKIP("needs a private network namespace");
        ApiClient api("http://kiruno-test-host.invalid:8080");
        const Caught c = failureOf(api.info());
        QCOMPARE(c.status, 0);
        QCOMPARE(c.code, QString("network"));
        QCOMPARE(c.message, kConnect);
    }

    void stalls_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("download");
        // A stall before the headers and one inside the body must both be reported as a timeout,
        // not as a failed connection.
        QTest::newRow("head") << int(Fault::Kind::StallHead) << false;
        QTest::newRow("body") << int(Fault::Kind::StallBody) << false;
        QTest::newRow("download head") << int(Fault::Kind::StallHead) << true;
    }
    void stalls() {
        QFETCH(int, kind);
        QFETCH(bool, download);
        Fault f;
        f.kind = Fault::Kind(kind);
        // Longer than the 400 ms timeouts set by client().
        f.stallMs = 3000;
        f.pathPrefix = "/api/v1/";
        m_server->addFault(f);
        auto api = client();
        const Caught c = download ? failureOf(api->downloadTo("/x", m_server.path("stall"), {}, {}))
                                  : failureOf(api->me());
        QCOMPARE(c.status, 0);
        QCOMPARE(c.code, QString("network"));
        QCOMPARE(c.message, kTimeout);
    }

    void droppedConnection() {
        Fault f;
        f.kind = Fault::Kind::Drop;
        f.pathPrefix = "/api/v1/me";
        f.dropAfter = 3;
        // A connection dropped by the server is reported with the same message as a refused one.
        m_server->addFault(f);
        const Caught c = failureOf(client()->me());
        QCOMPARE(c.status, 0);
        QCOMPARE(c.message, kConnect);
    }

    // The server acts on the request and the connection closes before its answer, on a
    // connection already used once: the request is not sent again behind the caller's back.
    void lostAnswerNotResent_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::newRow("upload create") << QByteArray("POST") << "/api/v1/uploads";
        QTest::newRow("copy") << QByteArray("POST") << "/api/v1/files/copy";
        QTest::newRow("move") << QByteArray("POST") << "/api/v1/files/move";
        QTest::newRow("create folder") << QByteArray("POST") << "/api/v1/files/mkdir";
        QTest::newRow("share link") << QByteArray("POST") << "/api/v1/shares";
        QTest::newRow("sign-in") << QByteArray("POST") << "/api/v1/auth/login";
        QTest::newRow("profile") << QByteArray("PATCH") << "/api/v1/me";
    }
    void lostAnswerNotResent() {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        // Resets the demo user's files to a folder and a one-byte a.txt, so the copy, move and
        // share calls have real targets.
        const QString root = m_server->userRoot("demo");
        QDir(root).removeRecursively();
        QVERIFY(QDir().mkpath(root + "/Папка"));
        QFile file(root + "/a.txt");
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("a") == 1);
        file.close();

        ApiClient api(m_server->baseUrl(), nullptr, m_token);
        // Maps each path to the call that hits it; the lambdas capture api by reference, so they
        // are valid only while api lives.
        const std::map<QString, std::function<QCoro::Task<>()>> calls{
            {"/api/v1/uploads", [&] { return discard(api.uploadCreate("/b.txt", 0, {})); }},
            {"/api/v1/files/copy", [&] { return discard(api.copy({"/a.txt"}, "/")); }},
            {"/api/v1/files/move", [&] { return discard(api.move({"/a.txt"}, "/Папка")); }},
            {"/api/v1/files/mkdir", [&] { return discard(api.mkdir("/Новая")); }},
            {"/api/v1/shares", [&] { return discard(api.createShare("/a.txt", {}, {})); }},
            {"/api/v1/auth/login", [&] { return discard(api.login("demo", "demo", "x")); }},
            {"/api/v1/me", [&] { return discard(api.updateMe("Демо")); }},
        };
        run(api.info()); // leaves a kept-alive connection for the next request
        // Cleared here so the count below sees only the faulted call, not the info request.
        m_server->clearRequests();
        Fault f;
        f.kind = Fault::Kind::Vanish;
        f.method = method;
        f.pathPrefix = path;
        m_server->addFault(f);

        // at throws if a data row names a path missing from the map.
        const Caught c = failureOf(calls.at(path)());
        QCOMPARE(c.status, 0);
        QCOMPARE(c.code, QString("network"));
        QCOMPARE(c.message, kConnect);
        const auto requests = m_server->requests();
        // Exactly one matching request reached the server: the client reported the failure without
        // sending the request again.
        QCOMPARE(std::count_if(requests.begin(), requests.end(),
                               [&](const auto &r) { return r.method == method && r.path == path; }),
                 1);
    }

    void selfSignedCertificate() {
        // A second server with TLS; the default client does not trust its certificate, so info
        // fails with the certificate message.
        testsupport::Server tls;
        tls.options.tls = true;
        QVERIFY(tls.start());
        QVERIFY(tls->baseUrl().startsWith("https://"));

        ApiClient api(tls->baseUrl());
        const Caught c = failureOf(api.info());
        QCOMPARE(c.status, 0);
        QCOMPARE(c.code, QString("network"));
        QCOMPARE(c.message, kTls);

        // The same server is fine once its certificate is trusted.
        api.httpClient()->setCaFile(tls->certificatePath());
        // With its CA file set, the same call succeeds and returns a non-empty name.
        QVERIFY(!run(api.info()).name.isEmpty());
        tls->stop();
    }

    void errorAnswers_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("hasBody");
        QTest::newRow("json 404") << 404 << QByteArray("application/json")
                                  << QByteArray(
                                         R"({"error":"Папка не найдена","code":"not_found"})")
                                  << "not_found"
                                  << "Папка не найдена" << true;
        // Without a "code" field the code falls back to "error", while the server's "error" text
        // is still used as the message.
        QTest::newRow("json without code") << 409 << QByteArray("application/json; charset=utf-8")
                                           << QByteArray(R"({"error":"Уже есть"})") << "error"
                                           << "Уже есть" << true;
        // Without an "error" text the message becomes the status-based one, and the body is still
        // kept because it is a JSON object.
        QTest::newRow("json without texts")
            << 400 << QByteArray("application/json") << QByteArray(R"({"x":1})") << "error"
            << "Ошибка сервера (400)" << true;
        QTest::newRow("empty 500")
            << 500 << QByteArray("application/json") << QByteArray() << "error"
            << "Ошибка сервера (500)" << false;
        QTest::newRow("html 502") << 502 << QByteArray("text/html")
                                  << QByteArray("<html><body>Bad Gateway</body></html>") << "error"
                                  << "Ошибка сервера (502)" << false;
        // A JSON body is not read as an error answer unless the content type is JSON, so the
        // generic message and no body result.
        QTest::newRow("json as text") << 503 << QByteArray("text/plain")
                                      << QByteArray(R"({"error":"x","code":"y"})") << "error"
                                      << "Ошибка сервера (503)" << false;
        // A JSON array is not an object, so no body is kept and the generic message is used.
        QTest::newRow("json array")
            << 418 << QByteArray("application/json") << QByteArray("[1]") << "error"
            << "Ошибка сервера (418)" << false;
    }
    void errorAnswers() {
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        Fault f;
        f.kind = Fault::Kind::Status;
        f.pathPrefix = "/api/v1/files/list";
        f.status = status;
        f.contentType = contentType;
        f.body = body;
        m_server->addFault(f);
        const Caught c = failureOf(client()->list("/"));
        QCOMPARE(c.status, status);
        // QTEST compares against the value in the named column of the current row.
        QTEST(c.code, "code");
        QTEST(c.message, "message");
        QTEST(c.body.has_value(), "hasBody");
    }

    void successBodies_data() {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QString>("name");
        // Only the row with a JSON content type expects the name from the fault body; the other
        // rows expect a different name.
        QTest::newRow("json with charset")
            << QByteArray("application/json; charset=utf-8") << "Облако";
        QTest::newRow("plain text") << QByteArray("text/plain") << "Кируно";
        QTest::newRow("no content type") << QByteArray() << "Кируно";
    }
    void successBodies() {
        QFETCH(QByteArray, contentType);
        Fault f;
        f.kind = Fault::Kind::Status;
        f.pathPrefix = "/api/v1/info";
        f.status = 200;
        f.contentType = contentType;
        f.body = R"({"name":"Облако","webdav":false})";
        m_server->addFault(f);
        const ServerInfo info = run(client()->info());
        QTEST(info.name, "name");
    }

    // Listings large enough to be read on a worker end as the small ones do: a malformed
    // answer lists nothing, an error answer is the same exception, invalid UTF-8 is replaced.
    void listingAnswers_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("entries"); // -1: the list fails
        QTest::addColumn<QString>("firstName");
        // 4000 entries make an answer well over 256 KiB, enough to take the large-listing path
        // described above.
        QByteArray many = "{\"entries\":[";
        for (int i = 0; i < 4000; ++i)
            many += QByteArray(i ? "," : "") + "{\"name\":\"файл " + QByteArray::number(i) +
                    ".txt\",\"path\":\"/файл.txt\",\"size\":1,"
                    "\"mtime\":\"2024-05-01T09:30:00Z\"}";
        // Dropping the last 40 bytes leaves the array unclosed, so the large answer is malformed;
        // the check confirms it is still over 256 KiB.
        const QByteArray cut = many.left(many.size() - 40);
        QVERIFY(cut.size() > 256 * 1024);
        QTest::newRow("malformed") << 200 << QByteArray("{\"entries\":[{\"name\":") << 0 << "";
        QTest::newRow("malformed, large") << 200 << cut << 0 << "";
        // A malformed body on an error status throws the generic server error with no body kept,
        // instead of listing nothing.
        QTest::newRow("malformed error, large") << 500 << cut << -1 << "";
        QTest::newRow("large") << 200 << many + "]}" << 4000 << QStringLiteral("файл 0.txt");
        QByteArray broken = many + "]}";
        // Only the first entry's name matches, and its Cyrillic is replaced by two bytes that are
        // invalid UTF-8; each is expected to come out as U+FFFD.
        broken.replace(QByteArray("файл 0"), QByteArray("\xD1\xE4 0"));
        QTest::newRow("invalid UTF-8 in a name, large")
            << 200 << broken << 4000 << QStringLiteral("\uFFFD\uFFFD 0.txt");
    }
    void listingAnswers() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, entries);
        Fault f;
        f.kind = Fault::Kind::Status;
        f.pathPrefix = "/api/v1/files/list";
        f.status = status;
        f.body = body;
        m_server->addFault(f);
        // -1 in the entries column marks rows where the listing must throw.
        if (entries < 0) {
            const Caught c = failureOf(client()->list("/"));
            QCOMPARE(c.status, status);
            QCOMPARE(c.code, QString("error"));
            QCOMPARE(c.message, QString("Ошибка сервера (%1)").arg(status));
            QVERIFY(!c.body);
            return;
        }
        const QList<Entry> listed = run(client()->list("/"));
        QCOMPARE(listed.size(), entries);
        // firstName is checked only for rows that list something.
        if (entries > 0) QTEST(listed.first().name, "firstName");
    }

    void unauthorizedHook() {
        int calls = 0;
        auto api = client([&] { ++calls; });
        Fault f;
        f.kind = Fault::Kind::Status;
        f.pathPrefix = "/api/v1/me";
        f.status = 401;
        f.times = 2;
        f.body = R"({"error":"Требуется вход","code":"unauthorized"})";
        m_server->addFault(f);
        // Each 401 with code "unauthorized" calls the hook once, so the counter matches the
        // attempt number.
        for (int i = 1; i <= 2; ++i) {
            const Caught c = failureOf(api->me());
            QCOMPARE(c.status, 401);
            QCOMPARE(c.code, QString("unauthorized"));
            QCOMPARE(calls, i);
        }
        // Another code on a 401 is an ordinary error.
        ApiClient fresh(m_server->baseUrl(), nullptr, std::nullopt, [&] { ++calls; });
        // A rejected sign-in answers 401 with another code, so the hook is not called and the
        // count stays at 2.
        const Caught wrong = failureOf(fresh.login("demo", "nope", "x"));
        QCOMPARE(wrong.status, 401);
        QCOMPARE(calls, 2);
        // An unknown token is the server's own "unauthorized".
        ApiClient stale(m_server->baseUrl(), nullptr, QString("stale"), [&] { ++calls; });
        // No fault is set here: the real server rejects the unknown token itself, and that also
        // calls the hook.
        QCOMPARE(failureOf(stale.me()).code, QString("unauthorized"));
        QCOMPARE(calls, 3);
    }

    // A redirect that leaves the origin is not followed, so the token stays home.
    void redirectToOtherOrigin() {
        httplib::Server redirector;
        const std::string target = m_server->baseUrl().toStdString() + "/api/v1/me";
        // Answers with a 302 to the same path on the main server, a different origin since the
        // port differs.
        redirector.Get("/api/v1/me", [&](const httplib::Request &, httplib::Response &res) {
            res.set_redirect(target, 302);
        });
        const int port = redirector.bind_to_any_port("127.0.0.1");
        std::thread serving([&] { redirector.listen_after_bind(); });
        // Waits until the redirector accepts connections, so the request below cannot race its
        // startup.
        while (!redirector.is_running())
            std::this_thread::sleep_for(5ms);

        m_server->clearRequests();
        ApiClient api(QString("http://127.0.0.1:%1").arg(port), nullptr, QString("secret-token"));
        const Caught c = failureOf(api.me());
        QCOMPARE(c.status, 0);
        QCOMPARE(c.message, kConnect);
        // The main server saw no request, so the token was never sent to it.
        QVERIFY(m_server->requests().isEmpty());

        // stop ends listen_after_bind; without it the join below would block.
        redirector.stop();
        serving.join();
    }
};

QTEST_GUILESS_MAIN(FailuresTest)
#include "test_failures.moc"
