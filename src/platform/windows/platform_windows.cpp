// Windows forms of the host services; the Win32 work lives in the win32*.cpp files.
#include "platform.h"

#include "titlebarfilter.h"
#include "win32folders.h"
#include "win32process.h"
#include "win32titlebar.h"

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

} // namespace platform
