// Linux forms of the host services: the desktop handles console, COM-like setup and the
// window frame, so only the folders need work.
#include "platform.h"

#include <QDir>
#include <QStandardPaths>

namespace platform {

namespace {

// xdg-user-dirs marks a folder the user switched off by pointing it at the home folder.
QString userFolder(QStandardPaths::StandardLocation location) {
    const QString path = QStandardPaths::writableLocation(location);
    if (path.isEmpty() || QDir(path) == QDir(QDir::homePath())) return {};
    return path;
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

} // namespace platform
