/*
 * Builds one activity-log record from a server JSON object. Each member is read through the shared
 * json helpers, and the time is parsed as a date.
 */
#include "activityevent.h"

#include "json.h"

ActivityEvent ActivityEvent::fromJson(const QJsonObject &json) {
    ActivityEvent a;
    a.time = jsonDate(json.value(QLatin1String("time")));
    a.user = jsonStr(json.value(QLatin1String("user")));
    a.ip = jsonStr(json.value(QLatin1String("ip")));
    a.action = jsonStr(json.value(QLatin1String("action")));
    a.detail = jsonStr(json.value(QLatin1String("detail")));
    return a;
}
