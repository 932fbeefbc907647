#pragma once

#include "common/sessionsscreen.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The devices tab: everybody's sessions, each but the own one can be ended.
class SessionsTab : public SessionsScreen {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit SessionsTab(QObject *parent = nullptr);

protected:
    QCoro::Task<QList<DeviceSession>> fetch(ApiClient &api) const override;
    QCoro::Task<> end(ApiClient &api, const QString &id) const override;
    QString endedText() const override { return QStringLiteral("Сеанс завершён"); }
};
