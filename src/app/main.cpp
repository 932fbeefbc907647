/*
 * Starts the program: sets names, locale and translations, lets a second start hand over to the
 * running one, then builds the session, installs the QML-side services and loads the main window.
 * Everything created inside the inner block, including the engine, session and notifiers, is
 * destroyed before platform::endProcess runs. The process-wide pointers to the session and the
 * transfer notifier are set after their objects exist and cleared before those objects go out of
 * scope, so nothing reaches a destroyed object through them.
 */
#include "appsession.h"
#include "common/accessibility.h"
#include "common/thumbnailaccess.h"
#include "desktopnotifier.h"
#include "keychainvault.h"
#include "platform.h"
#include "shell/apptypes.h"
#include "shell/instanceguard.h"
#include "shell/qmlinteraction.h"
#include "shell/screenopeners.h"
#include "shell/theme.h"
#include "shell/windowattention.h"
#include "shell/windowrest.h"
#include "transfernotifier.h"
#include "uploadmanager.h"

#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTranslator>

#include <cstdio>
#include <memory>

namespace {

// Qt's Russian catalogue leaves "OK" in Latin letters.
class OverrideTranslator : public QTranslator {
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char *, const char *sourceText, const char *, int) const override {
        // Any other text yields an empty string, so the lookup falls through to the Qt catalogues
        // installed before this translator.
        if (sourceText && qstrcmp(sourceText, "OK") == 0) return QStringLiteral("ОК");
        return QString();
    }
};

void installTranslations(QGuiApplication &app) {
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char *name : {"qtbase_ru", "qtdeclarative_ru"}) {
        // Parented to the application so it lives as long as the app does; a catalogue that fails
        // to load is deleted instead of installed.
        auto *translator = new QTranslator(&app);
        if (translator->load(QString::fromLatin1(name), dir))
            QCoreApplication::installTranslator(translator);
        else
            delete translator;
    }
    // Installed last, so it is asked first.
    QCoreApplication::installTranslator(new OverrideTranslator(&app));
}

} // namespace

int main(int argc, char *argv[]) {
    platform::startProcess();
    int result = 0;
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Kiruno"));
        QCoreApplication::setApplicationName(QStringLiteral("Kiruno"));
        QGuiApplication app(argc, argv);
        // A second start hands over to the running program and leaves before any window.
        InstanceGuard guard(platform::instanceServerName());
        if (!guard.claim(platform::yieldForeground)) return 0;
        QQuickStyle::setStyle(QStringLiteral("Material"));
        // The default locale drives number and date formatting wherever code does not name a
        // locale itself.
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        installTranslations(app);
        QGuiApplication::setWindowIcon(platform::windowIcon());

        AppSession session(platform::settingsFolder() + QStringLiteral("/preferences.json"),
                           std::make_shared<KeychainVault>());
        // Installed before the engine loads Main.qml, so code reached while the QML is created
        // finds a session.
        AppSession::setInstance(&session);
        Interaction::setCurrent(QmlInteraction::instance());
        registerAppTypes();
        installScreenOpeners();
        installAccessibilityFixes();
        // Creates the theme object ahead of the engine and the window that reads its background.
        Theme::instance();

        QQmlApplicationEngine engine;
        installThumbnailAccess(&engine);
        engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Kiruno/Main.qml")));
        // The root object must be a QQuickWindow; a failed load or another root type leaves window
        // null.
        auto *window = engine.rootObjects().isEmpty()
                           ? nullptr
                           : qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
        if (!window) {
            std::fputs("Failed to create view controller.\n", stderr);
            // The session pointer is cleared on this early exit too, before session goes out of
            // scope.
            AppSession::setInstance(nullptr);
            return 1;
        }
        platform::followSystemTheme(window);
        // A hidden window draws nothing, so the first frame can only come after show(): the
        // window is cleared in the theme's background from the start, never in white.
        window->setColor(Theme::instance()->background());
        window->show();
        trimWhenResting(window, &engine);
        platform::DesktopNotifier desktop;
        TransferNotifier transfers(UploadManager::instance());
        TransferNotifier::setCurrent(&transfers);
        attendWindow(window, &transfers, &desktop, &guard);
        result = QGuiApplication::exec();
        // Cleared after the event loop ends and before transfers and session are destroyed at the
        // end of the block.
        TransferNotifier::setCurrent(nullptr);
        AppSession::setInstance(nullptr);
    }
    platform::endProcess();
    return result;
}
