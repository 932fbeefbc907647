/*
 * Reads the server disk's total and free figures from a JSON object.
 */
#include "diskinfo.h"

#include "json.h"

DiskInfo DiskInfo::fromJson(const QJsonObject &json) {
    DiskInfo d;
    d.total = jsonInt(json.value(QLatin1String("total")));
    d.free = jsonInt(json.value(QLatin1String("free")));
    return d;
}
