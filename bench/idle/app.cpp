// The program's window for the idle benchmark, set up as main does, linking what the program
// links and no more (neither the reference server nor the test fixtures). Left out: Qt's
// translations, the single-instance socket and the desktop notices, which need a desktop
// session of their own. Signs in to the
// server at the given address first, as the connect screen would, so the window opens on the
// restored sign-in; without one it rests on the connect screen. With --later it opens on the
// connect screen and signs in once that has drawn, as on the first run. Prints the figures of
// idlememory.h.
// bench_idle_app [--later] [url]
#include "apiclient.h"
#include "appsession.h"
#include "common/accessibility.h"
#include "common/thumbnailaccess.h"
#include "coro.h"
#include "httptransport.h"
#include "idlememory.h"
#include "memoryvault.h"
#include "platform.h"
#include "shell/apptypes.h"
#include "shell/qmlinteraction.h"
#include "shell/screenopeners.h"
#include "shell/theme.h"
#include "shell/windowrest.h"

#include <QGuiApplication>
#include <QLocale>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

int main(int argc, char **argv) {
    platform::startProcess();
    QGuiApplication application(argc, argv);
    QStringList arguments = application.arguments().mid(1);
    const bool later = arguments.removeAll(QStringLiteral("--later")) > 0;
    const QString server = arguments.value(0);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));

    QTemporaryDir dir;
    const QString prefs = dir.filePath(QStringLiteral("preferences.json"));
    auto vault = std::make_shared<MemoryVault>();
    const auto signIn = [&server](AppSession &session) {
        try {
            auto client = std::make_shared<ApiClient>(server, std::make_shared<HttpTransport>());
            const LoginResult result = testsupport::run(client->login(
                QStringLiteral("demo"), QStringLiteral("demo"), QStringLiteral("bench")));
            testsupport::run(session.signIn(client, result));
            return true;
        } catch (const std::exception &e) {
            std::fprintf(stderr, "sign-in failed: %s\n", e.what());
            return false;
        }
    };
    if (!server.isEmpty() && !later) {
        AppSession first(prefs, vault);
        if (!signIn(first)) return 1;
    }

    int result = 1;
    {
        AppSession session(prefs, vault);
        AppSession::setInstance(&session);
        Interaction::setCurrent(QmlInteraction::instance());
        registerAppTypes();
        installScreenOpeners();
        installAccessibilityFixes();
        Theme::instance();
        QQmlApplicationEngine engine;
        installThumbnailAccess(&engine);
        engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Kiruno/Main.qml")));
        auto *window = engine.rootObjects().isEmpty()
                           ? nullptr
                           : qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
        if (window) {
            platform::followSystemTheme(window);
            window->resize(idlememory::kWidth, idlememory::kHeight);
            window->setColor(Theme::instance()->background());
            window->show();
            trimWhenResting(window, &engine);
            const bool signedIn =
                QTest::qWaitForWindowExposed(window) &&
                (!later || (QTest::qWaitFor([&] { return !session.loading(); }, 30000) &&
                            (QTest::qWait(500), signIn(session)))) &&
                (server.isEmpty() || QTest::qWaitFor([&] { return session.signedIn(); }, 30000));
            if (signedIn)
                result = idlememory::settleAndReport(idlememory::kSettleMs);
            else
                std::fprintf(stderr, "the window did not show%s\n",
                             server.isEmpty() ? "" : " signed in");
        }
        AppSession::setInstance(nullptr);
    }
    platform::endProcess();
    return result;
}
