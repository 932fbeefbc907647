/*
 * Builds a TrashItem from one JSON object of the server's, each member read by name through the
 * shared json helpers.
 */
#include "trashitem.h"

#include "json.h"

TrashItem TrashItem::fromJson(const QJsonObject &json) {
    TrashItem t;
    t.id = jsonStr(json.value(QLatin1String("id")));
    t.name = jsonStr(json.value(QLatin1String("name")));
    t.path = jsonStr(json.value(QLatin1String("path")));
    t.dir = jsonBool(json.value(QLatin1String("dir")));
    t.size = jsonInt(json.value(QLatin1String("size")));
    t.expiresAt = jsonDate(json.value(QLatin1String("expiresAt")));
    return t;
}
