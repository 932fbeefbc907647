#pragma once

#include <QObject>
#include <QString>

#include <memory>

namespace platform {

// The program's desktop notifications (Linux: the org.freedesktop.Notifications service on
// the session bus; Windows: a balloon of the notification area, shown as a toast on
// Windows 10). Without a notification service nothing is shown and nothing fails.
class DesktopNotifier : public QObject {
    Q_OBJECT

public:
    explicit DesktopNotifier(QObject *parent = nullptr);
    ~DesktopNotifier() override;

    // Shows a notification (Linux: beside any shown before; Windows: in the icon's balloon,
    // which takes the place of the one before).
    void show(const QString &title, const QString &body);

signals:
    // The user clicked one of this object's notifications.
    void activated();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace platform
