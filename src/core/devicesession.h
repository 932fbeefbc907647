/*
 * Declares the record of one signed-in device as the server lists it, built by fromJson.
 */
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

// A signed-in device.
struct DeviceSession {
    QString id;
    QString username;
    QString device;
    QString client;
    QString ip;
    QDateTime lastSeen;
    bool current = false;

    static DeviceSession fromJson(const QJsonObject &json);
};
