#pragma once

#include "common/keyedlistmodel.h"
#include "devicesession.h"

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// A DeviceSession as QML sees it: a map with the record's field names (id, username, device,
// client, ip, lastSeen, current).
QVariantMap sessionToVariant(const DeviceSession &session);
DeviceSession sessionFromVariant(const QVariantMap &map);

// What a session's row shows; SessionTile asks here instead of deciding itself.
class SessionRow : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // The device, after the login and " — " when showUser; " (это устройство)" for the session
    // in use.
    static QString title(const DeviceSession &session, bool showUser);
    // "<ip or —> · активность <short date>".
    static QString subtitle(const DeviceSession &session);
    // "computer" for a browser, "phone" for any other client.
    static QString icon(const DeviceSession &session);

    Q_INVOKABLE static QString title(const QVariantMap &session, bool showUser) {
        return title(sessionFromVariant(session), showUser);
    }
    Q_INVOKABLE static QString subtitle(const QVariantMap &session) {
        return subtitle(sessionFromVariant(session));
    }
    Q_INVOKABLE static QString icon(const QVariantMap &session) {
        return icon(sessionFromVariant(session));
    }
};

// Device sessions in the server's order, one row each.
class DeviceSessionList : public RecordListModel<DeviceSession> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by its screen")

public:
    enum Role {
        SessionRole = Qt::UserRole, // the session map
        IdRole,
        CurrentRole,
    };

    using RecordListModel::RecordListModel;

    QHash<int, QByteArray> roleNames() const override;

protected:
    QString keyOf(const DeviceSession &session) const override { return session.id; }
    QVariant recordData(const DeviceSession &session, int role) const override;
};
