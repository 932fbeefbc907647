// The program's window for the idle benchmark, set up as main does, linking what the program
// links and no more (neither the reference server nor the test fixtures). Signs in to the
// server at the given address first, as the connect screen would, so the window opens on the
// restored sign-in; without one it rests on the connect screen. Prints the figures of
// idlememory.h.
// bench_idle_app [url]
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
    const QString server = application.arguments().value(1);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));

    QTemporaryDir dir;
    const QString prefs = dir.filePath(QStringLiteral("preferences.json"));
    auto vault = std::make_shared<MemoryVault>();
    if (!server.isEmpty()) {
        AppSession first(prefs, vault);
        try {
            auto client = std::make_shared<ApiClient>(server, std::make_shared<HttpTransport>());
            const LoginResult result = testsupport::run(client->login(
                QStringLiteral("demo"), QStringLiteral("demo"), QStringLiteral("bench")));
            testsupport::run(first.signIn(client, result));
        } catch (const std::exception &e) {
            std::fprintf(stderr, "sign-in failed: %s\n", e.what());
            return 1;
        }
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
            window->resize(idlememory::kWidth, idlememory::kHeight);
            window->setColor(Theme::instance()->background());
            window->show();
            trimWhenResting(window, &engine);
            if (QTest::qWaitForWindowExposed(window) &&
                (server.isEmpty() ||
                 QTest::qWaitFor([&] { return session.signedIn(); }, 30000)))
                result = idlememory::settleAndReport(idlememory::kSettleMs);
        }
        AppSession::setInstance(nullptr);
    }
    platform::endProcess();
    return result;
}
