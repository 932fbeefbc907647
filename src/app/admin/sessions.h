#pragma once

#include "common/loadstate.h"
#include "devicesession.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// Every device session on the server, in the server's order.
class AdminSessionList : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by Sessions")

public:
    enum Role {
        IdRole = Qt::UserRole,
        TitleRole,
        SubtitleRole,
        // A browser's session: drawn with a computer, any other client with a phone.
        WebRole,
        // The session of this program's own token: it cannot be ended here.
        CurrentRole,
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void reset(QList<DeviceSession> sessions);
    const QList<DeviceSession> &sessions() const { return m_sessions; }
    Q_INVOKABLE int rowOf(const QString &id) const;
    Q_INVOKABLE QString idAt(int row) const;

    // "<login> — <device>[ (это устройство)]"
    static QString title(const DeviceSession &session);
    // "<ip or —> · активность <date>"
    static QString subtitle(const DeviceSession &session);

private:
    QList<DeviceSession> m_sessions;
};

// The devices tab: everybody's sessions, each but the own one can be ended.
class Sessions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(LoadState *loadState READ loadState CONSTANT)
    Q_PROPERTY(AdminSessionList *deviceSessions READ deviceSessions CONSTANT)

public:
    explicit Sessions(QObject *parent = nullptr);

    LoadState *loadState() { return &m_load; }
    AdminSessionList *deviceSessions() { return &m_sessions; }

    QCoro::Task<> load();
    QCoro::Task<> revoke(QString id);

    Q_INVOKABLE void reload();
    Q_INVOKABLE void revokeSession(const QString &id);

private:
    LoadState m_load;
    AdminSessionList m_sessions;
};
