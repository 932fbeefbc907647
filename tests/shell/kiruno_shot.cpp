// The application as the program starts it, plus what screenshots need and the program must
// not offer: a prepared sign-in, a fixed colour mode and a window size.
// kiruno-shot [--server URL --login NAME --password TEXT] [--dark|--light] [--size WxH]
#include "apiclient.h"
#include "appsession.h"
#include "coro.h"
#include "httptransport.h"
#include "memoryvault.h"
#include "shell/apptypes.h"
#include "shell/theme.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QLocale>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {

QCoro::Task<> signIn(AppSession *session, QString server, QString login, QString password) {
    auto client = std::make_shared<ApiClient>(ApiClient::normalizeServer(server),
                                              std::make_shared<HttpTransport>());
    LoginResult result = co_await client->login(login, password, QStringLiteral("screenshots"));
    co_await session->signIn(client, std::move(result));
}

} // namespace

int main(int argc, char *argv[]) {
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));

    QCommandLineParser parser;
    parser.addOptions({{QStringLiteral("server"), QStringLiteral("Sign in here."), "url"},
                       {QStringLiteral("login"), QStringLiteral("Login."), "name", "demo"},
                       {QStringLiteral("password"), QStringLiteral("Password."), "text", "demo"},
                       {QStringLiteral("dark"), QStringLiteral("Dark colours.")},
                       {QStringLiteral("light"), QStringLiteral("Light colours.")},
                       {QStringLiteral("size"), QStringLiteral("Window size."), "WxH"}});
    parser.process(app);
    if (parser.isSet(QStringLiteral("dark")))
        Theme::setForcedDark(true);
    else if (parser.isSet(QStringLiteral("light")))
        Theme::setForcedDark(false);

    QTemporaryDir dir;
    const QString prefs = dir.filePath(QStringLiteral("preferences.json"));
    auto vault = std::make_shared<MemoryVault>();
    if (parser.isSet(QStringLiteral("server"))) {
        // Signs in once, as the connect screen would; the session below restores it.
        AppSession first(prefs, vault);
        AppSession::setInstance(&first);
        try {
            testsupport::run(signIn(&first, parser.value(QStringLiteral("server")),
                                    parser.value(QStringLiteral("login")),
                                    parser.value(QStringLiteral("password"))));
        } catch (const std::exception &e) {
            std::fprintf(stderr, "sign-in failed: %s\n", e.what());
            return 1;
        }
        AppSession::setInstance(nullptr);
    }

    AppSession session(prefs, vault);
    AppSession::setInstance(&session);
    registerAppTypes();
    QQmlApplicationEngine engine;
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Kiruno/Main.qml")));
    if (engine.rootObjects().isEmpty()) return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    const QStringList size = parser.value(QStringLiteral("size")).split(QLatin1Char('x'));
    if (size.size() == 2) window->resize(size[0].toInt(), size[1].toInt());
    window->setColor(Theme::instance()->background());
    window->show();
    const int result = QGuiApplication::exec();
    AppSession::setInstance(nullptr);
    return result;
}
