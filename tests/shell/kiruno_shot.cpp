// The application as the program starts it, plus what screenshots need and the program must
// not offer: a prepared sign-in, a fixed colour mode and a window size.
// kiruno-shot [--server URL --login NAME --password TEXT] [--dark|--light] [--size WxH]
#include "apiclient.h"
#include "appsession.h"
#include "memoryvault.h"
#include "qmlharness.h"
#include "server.h"
#include "shot.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

int main(int argc, char *argv[]) {
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    // The window stays open: the picture is taken from outside.
    testsupport::ShotLauncher shot(parser, {}, {}, {});
    parser.addOptions({{QStringLiteral("server"), QStringLiteral("Sign in here."), "url"},
                       {QStringLiteral("login"), QStringLiteral("Login."), "name", "demo"},
                       {QStringLiteral("password"), QStringLiteral("Password."), "text", "demo"}});
    shot.process(app, false);

    QTemporaryDir dir;
    const QString prefs = dir.filePath(QStringLiteral("preferences.json"));
    auto vault = std::make_shared<MemoryVault>();
    if (parser.isSet(QStringLiteral("server"))) {
        // Signs in once, as the connect screen would; the session below restores it.
        AppSession first(prefs, vault);
        AppSession::setInstance(&first);
        try {
            testsupport::signIn(
                first, ApiClient::normalizeServer(parser.value(QStringLiteral("server"))),
                parser.value(QStringLiteral("login")), parser.value(QStringLiteral("password")),
                QStringLiteral("screenshots"));
        } catch (const std::exception &e) {
            std::fprintf(stderr, "sign-in failed: %s\n", e.what());
            return 1;
        }
        AppSession::setInstance(nullptr);
    }

    AppSession session(prefs, vault);
    AppSession::setInstance(&session);
    testsupport::QmlHarness qml;
    QQuickWindow *window = qml.showMain(shot.size());
    if (!window) return 1;
    const int result = QGuiApplication::exec();
    AppSession::setInstance(nullptr);
    return result;
}
