/*
 * Holds one account's identity, role, quota, usage and disabled flag, as read by fromJson.
 */
#pragma once

#include <QJsonObject>
#include <QString>

// An account.
struct User {
    QString id;
    QString username;
    QString displayName;
    QString role;
    qint64 quota = 0;
    qint64 used = 0;
    bool disabled = false;

    bool isAdmin() const;

    static User fromJson(const QJsonObject &json);
};
