#pragma once

#include "common/sessionsscreen.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The user's own signed-in devices; any but this one can be disconnected.
class MySessionsPage : public SessionsScreen {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit MySessionsPage(QObject *parent = nullptr);

    // Pushes the screen; completes when it has closed.
    static QCoro::Task<> openMySessions();

protected:
    QCoro::Task<QList<DeviceSession>> fetch(ApiClient &api) const override;
    QCoro::Task<> end(ApiClient &api, const QString &id) const override;
    QString endedText() const override { return QStringLiteral("Устройство отключено"); }
};
