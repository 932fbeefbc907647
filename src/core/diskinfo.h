#pragma once

#include <QJsonObject>

// Totals of the server disk.
struct DiskInfo {
    qint64 total = 0;
    qint64 free = 0;

    static DiskInfo fromJson(const QJsonObject &json);
};
