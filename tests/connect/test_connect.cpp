/*
 * Drives ConnectScreen against a fresh test server and a signed-out session, and checks several
 * things about each attempt: how it normalizes the address, login and pairing code, which requests
 * reach the server, what error the screen shows and what the session keeps afterwards. A test
 * fills a screen's fields and then does one of two things. It either awaits connect() to its end
 * through testsupport::run, or it calls startConnect() and polls busy() with the QTRY macros. The
 * server records every request, so tests count requests per path and read their JSON bodies.
 * Because init() builds a new fixture per test, the stored last server and the request log start
 * empty each time.
 */
#include "apiclient.h"
#include "appsession.h"
#include "connect/connectscreen.h"
#include "coro.h"
#include "memoryvault.h"
#include "signedin.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <memory>

class TestConnect : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void emptyAddress_data();
    void emptyAddress();
    void refusedAddress_data();
    void refusedAddress();
    void blanksBeforeTrailingSlashesAreDropped();
    void setupRefusalQuotesNormalizedAddress();
    void wrongPasswordShowsServerText();
    void passwordSentAsTyped();
    void signInTrimsLoginAndStoresServer();
    void pairingTrimsCodeWithoutClient();
    void unreachableServer();
    void busyDuringAttemptOnly();
    void startsWithLastServer();
    void screenGoneDuringAttempt();

private:
    // Runs one attempt to its end.
    void connectNow(ConnectScreen &screen) { testsupport::run(screen.connect()); }
    // Keeps only the recorded requests for one path, such as /api/v1/auth/login, so a test can
    // count attempts and inspect their bodies.
    QList<devserver::RecordedRequest> requestsTo(const QString &path) const {
        return m_fixture->requests({}, path);
    }
    QString hostPort() const {
        return m_fixture->get()->baseUrl().mid(QStringLiteral("http://").size());
    }

    // A fresh server and a signed-out session for every test: each signs in its own way.
    std::unique_ptr<testsupport::SignedIn> m_fixture;
};

// Sign-in at start is switched off before start(), so the session begins signed out and only the
// screen under test can sign it in; a failed start fails the test.
void TestConnect::init() {
    m_fixture = std::make_unique<testsupport::SignedIn>();
    m_fixture->signInAtStart = false;
    QVERIFY(m_fixture->start());
}

// Destroys the fixture, with its server and session, before the next init() builds new ones.
void TestConnect::cleanup() {
    m_fixture.reset();
}

// Every row normalizes to no host at all: the blanks are trimmed, the lone slashes and the bare
// scheme leave nothing. The screen must refuse before sending anything.
void TestConnect::emptyAddress_data() {
    QTest::addColumn<QString>("address");
    QTest::newRow("empty") << QString();
    QTest::newRow("blank") << QStringLiteral("  \t ");
    QTest::newRow("slashes alone") << QStringLiteral(" // ");
    QTest::newRow("scheme alone") << QStringLiteral("http://");
}

// Login and password are valid here, so the address alone causes the fixed error; an empty request
// log shows the refusal happened before any network call.
void TestConnect::emptyAddress() {
    QFETCH(QString, address);
    ConnectScreen screen;
    screen.setServerField(address);
    screen.setLoginField(QStringLiteral("demo"));
    screen.setPasswordField(QStringLiteral("demo"));
    connectNow(screen);
    QCOMPARE(screen.error(), QStringLiteral("Введите адрес сервера, например 192.168.1.10:8080"));
    QVERIFY(!screen.busy());
    QVERIFY(m_fixture->get()->requests().isEmpty());
}

// Every endpoint would land in the query or the fragment of the server's root.
void TestConnect::refusedAddress_data() {
    // Each suffix follows a valid host:port, so the suffix alone causes the refusal. A blank
    // inside the address is refused, while blanks at its ends are trimmed in other tests.
    QTest::addColumn<QString>("suffix");
    QTest::newRow("fragment") << QStringLiteral("#");
    QTest::newRow("query") << QStringLiteral("?x");
    QTest::newRow("query after a slash") << QStringLiteral("/?x=1");
    QTest::newRow("blank") << QStringLiteral(" x");
}

// Besides the message, the refusal must send no request and leave the session signed out.
void TestConnect::refusedAddress() {
    QFETCH(QString, suffix);
    ConnectScreen screen;
    screen.setServerField(hostPort() + suffix);
    screen.setLoginField(QStringLiteral("demo"));
    screen.setPasswordField(QStringLiteral("demo"));
    connectNow(screen);
    QCOMPARE(screen.error(),
             QStringLiteral("Адрес сервера не может содержать пробелы, «?» и «#». Введите его, "
                            "например 192.168.1.10:8080"));
    QVERIFY(!screen.busy());
    QVERIFY(m_fixture->get()->requests().isEmpty());
    QVERIFY(!m_fixture->session()->signedIn());
}

// host:port followed by " / " is accepted: the blank before the trailing slash goes along with the
// slash, and the stored server is exactly baseUrl(), scheme included.
void TestConnect::blanksBeforeTrailingSlashesAreDropped() {
    ConnectScreen screen;
    screen.setServerField(hostPort() + QStringLiteral(" / "));
    screen.setLoginField(QStringLiteral("demo"));
    screen.setPasswordField(QStringLiteral("demo"));
    connectNow(screen);
    QCOMPARE(screen.error(), QString());
    QVERIFY(m_fixture->session()->signedIn());
    QCOMPARE(m_fixture->session()->lastServer(), m_fixture->get()->baseUrl());
}

// With the server in setup mode, the error quotes the normalized address. The leading blanks and
// both trailing slashes are gone, so the text holds baseUrl() exactly. The empty login log shows
// setup is detected before credentials are sent.
void TestConnect::setupRefusalQuotesNormalizedAddress() {
    m_fixture->get()->setSetup(true);
    ConnectScreen screen;
    screen.setServerField(QStringLiteral("  ") + hostPort() + QStringLiteral("//"));
    screen.setLoginField(QStringLiteral("demo"));
    screen.setPasswordField(QStringLiteral("demo"));
    connectNow(screen);
    QCOMPARE(screen.error(), QStringLiteral("Сервер ещё не настроен. Откройте ") +
                                 m_fixture->get()->baseUrl() +
                                 QStringLiteral(" в браузере на компьютере и пройдите мастер "
                                                "настройки."));
    QVERIFY(requestsTo(QStringLiteral("/api/v1/auth/login")).isEmpty());
    QVERIFY(!m_fixture->session()->signedIn());
}

void TestConnect::wrongPasswordShowsServerText() {
    // The text the server gives for this refusal, as the client reports it.
    QString expected;
    // A separate ApiClient first logs in with the wrong password and keeps the exception's
    // message. The screen is then compared with whatever the server says, not with a fixed string.
    try {
        ApiClient probe(m_fixture->get()->baseUrl());
        testsupport::run(
            probe.login(QStringLiteral("demo"), QStringLiteral("wrong"), QStringLiteral("probe")));
    } catch (const ApiException &e) {
        expected = e.message();
    }
    // If the probe had not thrown, expected would stay empty and the comparison below could pass
    // against an empty error.
    QVERIFY(!expected.isEmpty());

    ConnectScreen screen;
    screen.setServerField(m_fixture->get()->baseUrl());
    screen.setLoginField(QStringLiteral("demo"));
    screen.setPasswordField(QStringLiteral("wrong"));
    connectNow(screen);
    QCOMPARE(screen.error(), expected);
    QVERIFY(!m_fixture->session()->signedIn());
    // A failed sign-in stores no last server.
    QCOMPARE(m_fixture->session()->lastServer(), QString());
    // What was typed stays for the next attempt.
    QCOMPARE(screen.passwordField(), QStringLiteral("wrong"));
    QCOMPARE(screen.loginField(), QStringLiteral("demo"));
}

// Unlike the login, the password is sent untrimmed: the body keeps both spaces. Since demo/demo
// signs in elsewhere, this attempt fails, which the non-empty error confirms.
void TestConnect::passwordSentAsTyped() {
    ConnectScreen screen;
    screen.setServerField(m_fixture->get()->baseUrl());
    screen.setLoginField(QStringLiteral("demo"));
    screen.setPasswordField(QStringLiteral(" demo "));
    connectNow(screen);
    const auto logins = requestsTo(QStringLiteral("/api/v1/auth/login"));
    QCOMPARE(logins.size(), 1);
    const QJsonObject body = QJsonDocument::fromJson(logins[0].body).object();
    QCOMPARE(body.value(QStringLiteral("password")).toString(), QStringLiteral(" demo "));
    QVERIFY(!screen.error().isEmpty());
}

// In one attempt the scheme is added to host:port/ and the slash is dropped, the login loses its
// blanks and tab, and the body names the client "app".
void TestConnect::signInTrimsLoginAndStoresServer() {
    ConnectScreen screen;
    screen.setServerField(hostPort() + QStringLiteral("/"));
    screen.setLoginField(QStringLiteral("  demo\t"));
    screen.setPasswordField(QStringLiteral("demo"));
    connectNow(screen);
    QCOMPARE(screen.error(), QString());
    QVERIFY(!screen.busy());
    QVERIFY(m_fixture->session()->signedIn());
    QCOMPARE(m_fixture->session()->serverUrl(), m_fixture->get()->baseUrl());

    const auto logins = requestsTo(QStringLiteral("/api/v1/auth/login"));
    QCOMPARE(logins.size(), 1);
    const QJsonObject body = QJsonDocument::fromJson(logins[0].body).object();
    QCOMPARE(body.value(QStringLiteral("username")).toString(), QStringLiteral("demo"));
    QCOMPARE(body.value(QStringLiteral("client")).toString(), QStringLiteral("app"));

    // The address is kept in the preferences; the token only in the vault.
    QCOMPARE(m_fixture->session()->lastServer(), m_fixture->get()->baseUrl());
    // The vault is keyed by the base URL. The preferences file is then read raw and must not
    // contain the token's bytes.
    const std::optional<QString> token = m_fixture->vault()->value(m_fixture->get()->baseUrl());
    QVERIFY(token && !token->isEmpty());
    QFile prefs(m_fixture->prefsPath());
    QVERIFY(prefs.open(QIODevice::ReadOnly));
    QVERIFY(!prefs.readAll().contains(token->toUtf8()));
}

// In pair mode the login field is ignored: only a pair request goes out, carrying the trimmed code
// and, unlike a login, no client member.
void TestConnect::pairingTrimsCodeWithoutClient() {
    const QString code = m_fixture->get()->createPairingCode(QStringLiteral("demo"));
    ConnectScreen screen;
    screen.setServerField(m_fixture->get()->baseUrl());
    screen.setLoginField(QStringLiteral("ignored"));
    screen.setPairMode(true);
    screen.setCodeField(QStringLiteral(" ") + code + QStringLiteral("  "));
    connectNow(screen);
    QCOMPARE(screen.error(), QString());
    QVERIFY(m_fixture->session()->signedIn());
    QVERIFY(requestsTo(QStringLiteral("/api/v1/auth/login")).isEmpty());
    const auto pairs = requestsTo(QStringLiteral("/api/v1/auth/pair"));
    QCOMPARE(pairs.size(), 1);
    const QJsonObject body = QJsonDocument::fromJson(pairs[0].body).object();
    QCOMPARE(body.value(QStringLiteral("code")).toString(), code);
    QVERIFY(!body.contains(QStringLiteral("client")));
}

void TestConnect::unreachableServer() {
    // Take a free port and close it again: nothing listens there.
    const QString address = m_fixture->get()->baseUrl();
    // The address is read before stopping, so the screen targets a port with nothing behind it.
    m_fixture->get()->stop();
    ConnectScreen screen;
    screen.setServerField(address);
    // No login or password is set, yet the shown error is the connection failure, not a complaint
    // about empty fields.
    connectNow(screen);
    QCOMPARE(screen.error(),
             QStringLiteral("Не удалось подключиться к серверу. Проверьте адрес и сеть."));
    QVERIFY(!screen.busy());
    QVERIFY(!m_fixture->session()->signedIn());
}

// startConnect() does not wait: busy turns on and the old error clears at once. A second call
// while busy adds no request, since only one login arrives. busyChanged fires exactly twice, on
// and off.
void TestConnect::busyDuringAttemptOnly() {
    ConnectScreen screen;
    screen.setServerField(m_fixture->get()->baseUrl());
    screen.setLoginField(QStringLiteral("demo"));
    screen.setPasswordField(QStringLiteral("wrong"));
    QSignalSpy busy(&screen, &ConnectScreen::busyChanged);
    screen.startConnect();
    QVERIFY(screen.busy());
    QVERIFY(screen.error().isEmpty());
    screen.startConnect(); // ignored while the first attempt runs
    QTRY_VERIFY(!screen.busy());
    QCOMPARE(busy.size(), 2);
    QVERIFY(!screen.error().isEmpty());
    QCOMPARE(requestsTo(QStringLiteral("/api/v1/auth/login")).size(), 1);

    // The next attempt clears the old error as it starts.
    screen.startConnect();
    QVERIFY(screen.error().isEmpty());
    // Waits for the second attempt to end so it does not outlive the screen and the fixture.
    QTRY_VERIFY(!screen.busy());
}

void TestConnect::startsWithLastServer() {
    // Before any sign-in a new screen has no prefilled address.
    QCOMPARE(ConnectScreen().serverField(), QString());
    {
        ConnectScreen screen;
        screen.setServerField(hostPort());
        screen.setLoginField(QStringLiteral("demo"));
        screen.setPasswordField(QStringLiteral("demo"));
        connectNow(screen);
        QVERIFY(m_fixture->session()->signedIn());
    }
    // Logging out keeps the last server, so the next screen is prefilled with the normalized
    // baseUrl(), not the host:port that was typed.
    testsupport::run(m_fixture->session()->logout());
    QVERIFY(!m_fixture->session()->signedIn());
    // Pre-filled as normalized at the sign-in.
    QCOMPARE(ConnectScreen().serverField(), m_fixture->get()->baseUrl());
}

void TestConnect::screenGoneDuringAttempt() {
    // The attempt starts and its screen is deleted at once; the attempt must still sign the
    // session in.
    auto *screen = new ConnectScreen;
    screen->setServerField(m_fixture->get()->baseUrl());
    screen->setLoginField(QStringLiteral("demo"));
    screen->setPasswordField(QStringLiteral("demo"));
    screen->startConnect();
    delete screen;
    // The attempt still ends (the sanitizers watch it touch nothing of the dead screen).
    QTRY_VERIFY(m_fixture->session()->signedIn());
    // Handles events still pending after sign-in while the fixture is alive, before cleanup()
    // destroys it.
    QCoreApplication::processEvents();
}

QTEST_MAIN(TestConnect)
#include "test_connect.moc"
