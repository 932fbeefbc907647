// Linux forms of the host services: the desktop draws the window frame and needs no
// console or COM setup; what remains is the folders and handing files to the desktop.
#include "platform.h"

#include "launcher.h"

#include <QCoro/QCoroSignal>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <memory>

namespace platform {

namespace {

// xdg-user-dirs marks a folder the user switched off by pointing it at the home folder.
QString userFolder(QStandardPaths::StandardLocation location) {
    const QString path = QStandardPaths::writableLocation(location);
    if (path.isEmpty() || QDir(path) == QDir(QDir::homePath())) return {};
    return path;
}

const QString kOpener = QStringLiteral("xdg-open");

// Asks the desktop's file manager to show the file selected; false when no file manager
// answers on the session bus.
QCoro::Task<bool> showItemsOverDBus(QString path) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) co_return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    const auto watcher = std::make_unique<QDBusPendingCallWatcher>(bus.asyncCall(call));
    if (!watcher->isFinished())
        co_await qCoro(watcher.get(), &QDBusPendingCallWatcher::finished);
    co_return !watcher->isError();
}

} // namespace

void startProcess() {
    // Without TZ, glibc checks /etc/localtime on every local-time conversion; a listing of
    // thousands of dates spent most of its decoding time there. The zone file is read once.
    if (!qEnvironmentVariableIsSet("TZ"))
        qputenv("TZ", ":/etc/localtime");
}

void endProcess() {}

QString settingsFolder() {
    return ensureFolder(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
                        {QStringLiteral("Kiruno"), QStringLiteral("Kiruno")});
}

QString downloadsFolder() {
    QString base = userFolder(QStandardPaths::DownloadLocation);
    if (base.isEmpty()) base = userFolder(QStandardPaths::DocumentsLocation);
    if (base.isEmpty()) base = QDir::homePath();
    return ensureFolder(base);
}

void followSystemTheme(QWindow *) {}

QCoro::Task<> openLocalFile(QString path) {
    const QStringList arguments{QFileInfo(path).absoluteFilePath()};
    co_await launch(kOpener, arguments);
}

QCoro::Task<> showInFolder(QString path) {
    const QString file = QFileInfo(path).absoluteFilePath();
    const bool shown = co_await showItemsOverDBus(file);
    if (shown) co_return;
    const QStringList arguments{QFileInfo(file).absolutePath()};
    co_await launch(kOpener, arguments);
}

} // namespace platform
