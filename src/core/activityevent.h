#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

// One line of the activity log.
struct ActivityEvent {
    QDateTime time;
    QString user;
    QString ip;
    QString action;
    QString detail;

    static ActivityEvent fromJson(const QJsonObject &json);
};
