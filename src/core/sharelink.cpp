#include "sharelink.h"

#include "json.h"

ShareLink ShareLink::fromJson(const QJsonObject &json) {
    ShareLink s;
    s.id = jsonStr(json.value(QLatin1String("id")));
    s.url = jsonStr(json.value(QLatin1String("url")));
    s.path = jsonStr(json.value(QLatin1String("path")));
    s.name = jsonStr(json.value(QLatin1String("name")));
    s.dir = jsonBool(json.value(QLatin1String("dir")));
    s.hasPassword = jsonBool(json.value(QLatin1String("hasPassword")));
    s.expiresAt = jsonDate(json.value(QLatin1String("expiresAt")));
    s.downloads = jsonInt(json.value(QLatin1String("downloads")));
    return s;
}
