/*
 * One trashed file or folder, with its original path, size and the time it expires.
 */
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

// An item in the trash.
struct TrashItem {
    QString id;
    QString name;
    QString path;
    bool dir = false;
    qint64 size = 0;
    QDateTime expiresAt;

    static TrashItem fromJson(const QJsonObject &json);
};
