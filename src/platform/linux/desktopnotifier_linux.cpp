// Notifications through the desktop's notification service (org.freedesktop.Notifications).
#include "desktopnotifier.h"

#include "logcategories.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QVariantMap>

namespace platform {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kDefaultAction = QStringLiteral("default");

// Receives the service's signals, which QtDBus delivers to slots only.
class Listener : public QObject {
    Q_OBJECT

public:
    std::function<void(uint, const QString &)> onAction;
    std::function<void(uint)> onClosed;

public slots:
    void actionInvoked(uint id, const QString &action) {
        if (onAction) onAction(id, action);
    }
    void notificationClosed(uint id, uint) {
        if (onClosed) onClosed(id);
    }
};

} // namespace

struct DesktopNotifier::Private {
    Listener listener;
    // Ours that may still be shown, the newest last.
    QList<uint> shown;
    // Actions that arrived while the answer naming their notification was still on its way.
    QList<uint> early;
    int pending = 0;
    // Whether the service reads the body as markup; until it has said, it is taken to.
    bool markup = true;
};

DesktopNotifier::DesktopNotifier(QObject *parent) : QObject(parent), d(new Private) {
    d->listener.onAction = [this](uint id, const QString &action) {
        if (action != kDefaultAction) return;
        if (d->shown.contains(id)) {
            emit activated();
        } else if (d->pending > 0 && d->early.size() < 16) {
            d->early.append(id);
        }
    };
    d->listener.onClosed = [this](uint id) { d->shown.removeAll(id); };
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    // The service broadcasts these to every client; only our ids count.
    bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), &d->listener,
                SLOT(actionInvoked(uint, QString)));
    bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), &d->listener,
                SLOT(notificationClosed(uint, uint)));
    const QDBusMessage ask = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                            QStringLiteral("GetCapabilities"));
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(ask), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<QStringList> reply = *w;
        if (!reply.isError()) d->markup = reply.value().contains(QStringLiteral("body-markup"));
    });
}

DesktopNotifier::~DesktopNotifier() = default;

void DesktopNotifier::show(const QString &title, const QString &body) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // To a service that reads markup, the names of files must stay plain text.
    const QString text = d->markup ? body.toHtmlEscaped() : body;
    // Each notice stands alone: a download's must not hide the failures of an upload.
    call << QStringLiteral("Кируно") << uint(0) << QString() << title << text
         << QStringList{kDefaultAction, QStringLiteral("Открыть")} << QVariantMap() << -1;
    ++d->pending;
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher *done) {
                done->deleteLater();
                --d->pending;
                const QDBusPendingReply<uint> reply = *done;
                if (reply.isError()) {
                    qCWarning(lcPlatform) << "notification not shown:" << reply.error().message();
                    return;
                }
                const uint id = reply.value();
                d->shown.removeAll(id);
                d->shown.append(id);
                // A service that never says a notification closed must not make this grow.
                if (d->shown.size() > 32) d->shown.removeFirst();
                const bool clicked = d->early.contains(id);
                if (d->pending == 0) d->early.clear();
                if (clicked) emit activated();
            });
}

} // namespace platform

#include "desktopnotifier_linux.moc"
