#pragma once

#include <QCoro/QCoroTask>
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

// Opens a local file with the application associated with its type (Windows:
// "explorer <path>"; Linux: "xdg-open <path>"); completes when the launcher exits, its exit
// code ignored. Throws ApiException (status 0, code "io", the system's text) when it cannot
// be started.
QCoro::Task<> openLocalFile(QString path);
// Shows the file selected in its folder in the file manager (Windows: "explorer /select,
// <path>"; Linux: org.freedesktop.FileManager1.ShowItems over D-Bus, else the folder opened
// with xdg-open). Same completion and failures as openLocalFile.
QCoro::Task<> showInFolder(QString path);

// The local socket name that finds the running instance of the current user: per user and
// per home folder (Linux: a socket in the user's runtime folder; Windows: a named pipe).
QString instanceServerName();
// The name of that socket without its folder: "kiruno-", the user name in plain letters, and
// a hash of the user name and the home folder.
QString instanceKey(const QString &userName);
// Lets the running instance take the foreground when this start hands over to it (Windows
// keeps it from a process in the background otherwise; Linux: nothing to do).
void yieldForeground();

} // namespace platform
