#pragma once

// Process set-up of the Windows program, in plain Win32 so it builds without Qt.
namespace platform::win32 {

// Started from a console, writes go to it; started from the desktop, a console is opened
// only under a debugger.
void attachParentConsole();
// Makes the main thread a single-threaded COM apartment (shell dialogs need one).
void startCom();
// Leaves the apartment entered by startCom, if it was entered.
void endCom();

} // namespace platform::win32
