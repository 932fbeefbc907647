#pragma once

class InstanceGuard;
class QWindow;
class TransferNotifier;

namespace platform {
class DesktopNotifier;
}

// Brings the window to the user: shown again when hidden or minimised, raised and activated.
void bringForward(QWindow *window);

// Ties the desktop to the program's window: transfer notices reach the desktop only while
// the window is not active, and a click on one, or a later start of the program, brings the
// window forward. Any of the three may be none.
void attendWindow(QWindow *window, TransferNotifier *transfers, platform::DesktopNotifier *desktop,
                  InstanceGuard *guard);
