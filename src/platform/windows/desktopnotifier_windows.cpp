// Notifications as balloons of the notification area; the Win32 work is in win32desktop.cpp.
#include "desktopnotifier.h"

#include "win32desktop.h"

#include <QString>

namespace platform {

struct DesktopNotifier::Private {
    std::unique_ptr<win32::Balloon> balloon;
};

DesktopNotifier::DesktopNotifier(QObject *parent) : QObject(parent), d(new Private) {
    // The balloon's window gets its messages from the GUI thread's event loop.
    d->balloon = std::make_unique<win32::Balloon>(
        [](void *self) { emit static_cast<DesktopNotifier *>(self)->activated(); }, this);
}

DesktopNotifier::~DesktopNotifier() = default;

void DesktopNotifier::show(const QString &title, const QString &body) {
    d->balloon->show(title.toStdWString(), body.toStdWString());
}

} // namespace platform
