#pragma once

#include "user.h"

#include <QJsonObject>
#include <QString>

// Token and user after signing in with a password or a pairing code.
struct LoginResult {
    QString token;
    User user;
    QJsonObject userJson;

    static LoginResult fromJson(const QJsonObject &answer);
};
