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

#include <pwd.h>
#include <unistd.h>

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

QString instanceServerName() {
    const uid_t uid = geteuid();
    const passwd *entry = getpwuid(uid);
    const QString user =
        entry && entry->pw_name ? QString::fromLocal8Bit(entry->pw_name) : QString::number(uid);
    // The runtime folder is the user's own, so nobody else can take the name first.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    const QString key = instanceKey(user);
    // A socket's path is limited to 107 bytes.
    if (folder.isEmpty() || (folder + QLatin1Char('/') + key).toLocal8Bit().size() > 100)
        folder = QDir::tempPath();
    return folder + QLatin1Char('/') + key;
}

void yieldForeground() {}

} // namespace platform
