#include "titlebarfilter.h"

#include "win32titlebar.h"

#include <QCoreApplication>

namespace platform {

TitleBarFilter &TitleBarFilter::instance() {
    static TitleBarFilter filter;
    return filter;
}

void TitleBarFilter::follow(QWindow *window) {
    if (!m_installed) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        m_installed = true;
    }
    if (!m_windows.contains(window)) m_windows.append(window);
}

bool TitleBarFilter::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) {
    if (eventType != "windows_generic_MSG") return false;
    void *target = win32::colourModeChangeTarget(message);
    if (target == nullptr) return false;
    for (const QPointer<QWindow> &window : std::as_const(m_windows)) {
        // handle() first: winId() would create a native window that does not exist yet.
        if (window && window->handle() && reinterpret_cast<void *>(window->winId()) == target)
            win32::applyTitleBarTheme(target);
    }
    return false; // Qt still needs the message for its own palette update
}

} // namespace platform
