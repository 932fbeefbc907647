#pragma once

#include "diskinfo.h"
#include "user.h"

#include <QJsonObject>

// The signed-in user and the server disk.
struct MeResult {
    User user;
    QJsonObject userJson;
    DiskInfo disk;

    static MeResult fromJson(const QJsonObject &answer);
};
