// Draws the root window with one dialog open and saves it as a PNG, for screenshots.
// dialogs-shot [--dark|--light] [--size WxH] --dialog confirm|prompt OUTPUT.png
#include "appsession.h"
#include "common/thumbnailaccess.h"
#include "interaction.h"
#include "memoryvault.h"
#include "shell/apptypes.h"
#include "shell/qmlinteraction.h"
#include "shell/theme.h"
#include "shot.h"
#include "spin.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <functional>
#include <memory>

using testsupport::spinUntil;

int main(int argc, char *argv[]) {
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QCommandLineParser parser;
    // The default size here is "800x560"; the dialog option is added before shot.process(app)
    // reads the command line.
    testsupport::ShotLauncher shot(parser, QStringLiteral("800x560"));
    parser.addOption(
        {QStringLiteral("dialog"), QStringLiteral("confirm or prompt."), "name", "confirm"});
    shot.process(app);

    // The preferences file lives in a temporary directory, so each run starts with no saved
    // preferences and leaves none behind.
    QTemporaryDir dir;
    AppSession session(dir.filePath(QStringLiteral("preferences.json")),
                       std::make_shared<MemoryVault>());
    // The global session must be set before the QML loads.
    AppSession::setInstance(&session);
    registerAppTypes();
    Interaction::setCurrent(QmlInteraction::instance());
    QQmlApplicationEngine engine;
    // As the program does: the views draw their icons through it.
    installThumbnailAccess(&engine);
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Kiruno/Main.qml")));
    // Without a root object Main.qml failed to load, and the program exits with 1.
    if (engine.rootObjects().isEmpty()) return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    // An empty size keeps the size Main.qml gives the window.
    if (!shot.size().isEmpty()) window->resize(shot.size());
    window->setColor(Theme::instance()->background());
    window->show();
    // The dialog is asked for only after the session has finished loading.
    if (!spinUntil([&] { return !session.loading(); })) return 1;

    // The tasks run until the dialog is answered; the program ends first.
    const bool prompt = parser.value(QStringLiteral("dialog")) == QLatin1String("prompt");
    // This objectName is used to find the dialog in the window below.
    const char *name = prompt ? "promptDialog" : "confirmDialog";
    if (prompt) {
        auto asked = Interaction::current()->prompt(
            QStringLiteral("Переименовать"), QStringLiteral("Новое имя"),
            QStringLiteral("Отчёт за май.pdf"), QStringLiteral("Переименовать"), true);
        Q_UNUSED(asked);
    } else {
        auto asked = Interaction::current()->confirm(
            QStringLiteral("Удалить в корзину?"),
            QStringLiteral("«Отчёт за май.pdf» попадёт в корзину. Оттуда его можно восстановить."),
            QStringLiteral("Удалить"), true);
        Q_UNUSED(asked);
    }
    QObject *dialog = nullptr;
    // Polls until the dialog object exists and reports itself opened; the program exits with 1 if
    // that never happens.
    if (!spinUntil([&] {
            dialog = window->findChild<QObject *>(QString::fromLatin1(name));
            return dialog && dialog->property("opened").toBool();
        }))
        return 1;
    // Past the opening transition, with the caret drawn.
    testsupport::ShotLauncher::settle(400);
    if (!testsupport::ShotLauncher::save(window, shot.target())) return 1;
    // Cleared before the session is destroyed at the end of main, so the global pointer never
    // refers to a destroyed session.
    AppSession::setInstance(nullptr);
    return 0;
}
