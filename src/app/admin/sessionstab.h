#pragma once

#include "account/sessionrow.h"
#include "common/loadstate.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The devices tab: everybody's sessions, each but the own one can be ended.
class SessionsTab : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(LoadState *loadState READ loadState CONSTANT)
    Q_PROPERTY(DeviceSessionList *deviceSessions READ deviceSessions CONSTANT)

public:
    explicit SessionsTab(QObject *parent = nullptr);

    LoadState *loadState() { return &m_load; }
    DeviceSessionList *deviceSessions() { return &m_sessions; }

    QCoro::Task<> load();
    QCoro::Task<> revoke(QString id);

    Q_INVOKABLE void reload();
    Q_INVOKABLE void startRevoke(const QString &id);

private:
    LoadState m_load;
    DeviceSessionList m_sessions;
};
