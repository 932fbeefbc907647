// Draws the root window with one dialog open and saves it as a PNG, for screenshots.
// dialogs-shot [--dark|--light] [--size WxH] --dialog confirm|prompt OUTPUT.png
#include "appsession.h"
#include "interaction.h"
#include "memoryvault.h"
#include "shell/apptypes.h"
#include "shell/qmlinteraction.h"
#include "shell/theme.h"
#include "spin.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QLocale>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <memory>

using testsupport::spinUntil;

int main(int argc, char *argv[]) {
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));

    QCommandLineParser parser;
    parser.addOptions(
        {{QStringLiteral("dark"), QStringLiteral("Dark colours.")},
         {QStringLiteral("light"), QStringLiteral("Light colours.")},
         {QStringLiteral("size"), QStringLiteral("Window size."), "WxH", "800x560"},
         {QStringLiteral("dialog"), QStringLiteral("confirm or prompt."), "name", "confirm"}});
    parser.addPositionalArgument(QStringLiteral("output"), QStringLiteral("PNG to write."));
    parser.process(app);
    if (parser.positionalArguments().size() != 1) parser.showHelp(2);
    Theme::setForcedDark(parser.isSet(QStringLiteral("dark")));

    QTemporaryDir dir;
    AppSession session(dir.filePath(QStringLiteral("preferences.json")),
                       std::make_shared<MemoryVault>());
    AppSession::setInstance(&session);
    registerAppTypes();
    Interaction::setCurrent(QmlInteraction::instance());
    QQmlApplicationEngine engine;
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Kiruno/Main.qml")));
    if (engine.rootObjects().isEmpty()) return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    const QStringList size = parser.value(QStringLiteral("size")).split(QLatin1Char('x'));
    if (size.size() == 2) window->resize(size[0].toInt(), size[1].toInt());
    window->setColor(Theme::instance()->background());
    window->show();
    if (!spinUntil([&] { return !session.loading(); })) return 1;

    // The tasks run until the dialog is answered; the program ends first.
    const bool prompt = parser.value(QStringLiteral("dialog")) == QLatin1String("prompt");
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
    if (!spinUntil([&] {
            dialog = window->findChild<QObject *>(QString::fromLatin1(name));
            return dialog && dialog->property("opened").toBool();
        }))
        return 1;
    // Past the opening transition, with the caret drawn.
    QElapsedTimer settle;
    settle.start();
    spinUntil([&] { return settle.elapsed() > 400; });
    const QImage image = window->grabWindow();
    if (image.isNull() || !image.save(parser.positionalArguments().constFirst())) return 1;
    AppSession::setInstance(nullptr);
    return 0;
}
