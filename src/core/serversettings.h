#pragma once

#include "json.h"

#include <QJsonObject>
#include <QString>

// Editable server settings.
struct ServerSettings {
    QString serverName;
    QString publicUrl;
    qint64 defaultQuota = 0;
    qint64 trashDays = 0;
    bool registration = false;
    bool webdav = false;
    bool sharing = false;

    QJsonObject toJson() const;
    // The same seven members in their fixed order, for a request body.
    JsonFields toFields() const;

    static ServerSettings fromJson(const QJsonObject &json);
};
