/*
 * Brings the program's window back to the user and wires transfer notices, clicks on desktop
 * notices and repeat launches to it. Notices are shown on the desktop only while the window is
 * inactive.
 */
#include "shell/windowattention.h"

#include "desktopnotifier.h"
#include "shell/instanceguard.h"
#include "transfernotifier.h"

#include <QPointer>
#include <QWindow>

void bringForward(QWindow *window) {
    if (!window) return;
    // A maximised window stays maximised.
    if (window->windowStates() & Qt::WindowMinimized)
        window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
    if (!window->isVisible()) window->show();
    window->raise();
    window->requestActivate();
}

void attendWindow(QWindow *window, TransferNotifier *transfers, platform::DesktopNotifier *desktop,
                  InstanceGuard *guard) {
    if (!window) return;
    // A QPointer, because the attended check handed to the transfers is not bound to the window's
    // lifetime.
    const QPointer<QWindow> target(window);
    if (transfers) {
        // A window that is gone or inactive counts as unattended, so notices go to the desktop.
        transfers->setAttended([target] { return target && target->isActive(); });
        if (desktop)
            QObject::connect(transfers, &TransferNotifier::notice, desktop,
                             &platform::DesktopNotifier::show);
    }
    if (desktop)
        QObject::connect(desktop, &platform::DesktopNotifier::activated, window,
                         [target] { bringForward(target); });
    if (guard)
        QObject::connect(guard, &InstanceGuard::activationRequested, window,
                         [target] { bringForward(target); });
}
