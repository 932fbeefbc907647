#pragma once

#include "account/sessionrow.h"
#include "common/loadstate.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The user's own signed-in devices; any but this one can be disconnected.
class MySessionsPage : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(LoadState *loadState READ loadState CONSTANT)
    Q_PROPERTY(DeviceSessionList *items READ items CONSTANT)

public:
    explicit MySessionsPage(QObject *parent = nullptr);

    LoadState *loadState() { return &m_load; }
    DeviceSessionList *items() { return &m_items; }

    // Pushes the screen; completes when it has closed.
    static QCoro::Task<> openMySessions();

    QCoro::Task<> load();
    // Ends the session on the server, then loads the list again; shows its own failures.
    QCoro::Task<> revoke(QString id);

    Q_INVOKABLE void reload();
    Q_INVOKABLE void startRevoke(const QString &id);

private:
    LoadState m_load;
    DeviceSessionList m_items;
};
