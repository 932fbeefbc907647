/*
 * Reads one signed-in device from a server JSON object, taking each member by its key through the
 * json helpers: strings, the lastSeen date and the current flag.
 */
#include "devicesession.h"

#include "json.h"

DeviceSession DeviceSession::fromJson(const QJsonObject &json) {
    DeviceSession d;
    d.id = jsonStr(json.value(QLatin1String("id")));
    d.username = jsonStr(json.value(QLatin1String("username")));
    d.device = jsonStr(json.value(QLatin1String("device")));
    d.client = jsonStr(json.value(QLatin1String("client")));
    d.ip = jsonStr(json.value(QLatin1String("ip")));
    d.lastSeen = jsonDate(json.value(QLatin1String("lastSeen")));
    d.current = jsonBool(json.value(QLatin1String("current")));
    return d;
}
