// Windows forms of the host services; the Win32 work lives in the win32*.cpp files.
#include "platform.h"

#include "launcher.h"
#include "titlebarfilter.h"
#include "win32desktop.h"
#include "win32folders.h"
#include "win32process.h"
#include "win32titlebar.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QWindow>

namespace platform {

namespace {

QString knownFolder(win32::KnownFolder folder) {
    return QString::fromStdWString(win32::knownFolderPath(folder));
}

} // namespace

void startProcess() {
    win32::attachParentConsole();
    win32::startCom();
}

void endProcess() {
    win32::endCom();
}

QString settingsFolder() {
    QString base = knownFolder(win32::KnownFolder::RoamingAppData);
    if (base.isEmpty()) base = qEnvironmentVariable("APPDATA");
    return ensureFolder(base, {QStringLiteral("Kiruno"), QStringLiteral("Kiruno")});
}

QString downloadsFolder() {
    QString base = knownFolder(win32::KnownFolder::Downloads);
    if (base.isEmpty()) base = knownFolder(win32::KnownFolder::Documents);
    if (base.isEmpty()) base = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return ensureFolder(base);
}

void followSystemTheme(QWindow *window) {
    if (window == nullptr) return;
    win32::applyTitleBarTheme(reinterpret_cast<void *>(window->winId()));
    TitleBarFilter::instance().follow(window);
}

QCoro::Task<> openLocalFile(QString path) {
    const QStringList arguments{QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath())};
    co_await launch(QStringLiteral("explorer"), arguments);
}

QCoro::Task<> showInFolder(QString path) {
    // The switch and the path travel as two arguments; QProcess quotes the path itself.
    const QStringList arguments{QStringLiteral("/select,"),
                                QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath())};
    co_await launch(QStringLiteral("explorer"), arguments);
}

QString instanceServerName() {
    // A named pipe; the user's name keeps other users' sessions apart.
    return instanceKey(QString::fromStdWString(win32::userName()));
}

void yieldForeground() {
    win32::allowForegroundHandOver();
}

} // namespace platform
