#pragma once

#include <QIcon>
#include <QString>
#include <QStringList>

class QWindow;

// Host services whose form differs per operating system. The rest of the code calls
// these and never tests the OS itself.
namespace platform {

// Prepares the process before Qt starts (Windows: console, COM; Linux: nothing).
void startProcess();
// Undoes startProcess; call it only after a normal end of the event loop.
void endProcess();
// The per-user folder for the preferences file (created when missing).
QString settingsFolder();
// The folder downloaded files go to: the user's downloads folder, else documents
// (created when missing).
QString downloadsFolder();
// Lets the window's frame follow the system's light/dark mode (Windows: DWM attribute 20,
// re-applied when the mode changes; Linux: the desktop draws the frame, nothing to do).
void followSystemTheme(QWindow *window);
// The application's logo, for QGuiApplication::setWindowIcon.
QIcon windowIcon();

// A folder name every file system accepts: characters Windows forbids become "_",
// trailing blanks and dots are dropped, at most 255 UTF-16 units; never empty.
QString safeFolderName(const QString &name);
// base followed by each of names made safe, created when missing; native separators.
// An empty base (the system knows no such folder) gives an empty result.
QString ensureFolder(const QString &base, const QStringList &names = {});

} // namespace platform
