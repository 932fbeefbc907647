#pragma once

#include "common/loadstate.h"
#include "common/sessionrow.h"
#include "devicesession.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

class ApiClient;

// A screen listing device sessions, any but the one in use can be ended from it. The screen
// says whose sessions it reads, how one is ended and what is said when it was.
class SessionsScreen : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(LoadState *loadState READ loadState CONSTANT)
    Q_PROPERTY(DeviceSessionList *items READ items CONSTANT)

public:
    LoadState *loadState() { return &m_load; }
    DeviceSessionList *items() { return &m_items; }

    QCoro::Task<> load();
    // Ends a session of the list on the server, then loads the list again.
    QCoro::Task<> revoke(QString id);

    Q_INVOKABLE void reload();
    Q_INVOKABLE void startRevoke(const QString &id);

protected:
    using QObject::QObject;

    virtual QCoro::Task<QList<DeviceSession>> fetch(ApiClient &api) const = 0;
    virtual QCoro::Task<> end(ApiClient &api, const QString &id) const = 0;
    virtual QString endedText() const = 0;

private:
    LoadState m_load;
    DeviceSessionList m_items;
};
