/*
 * Turns editable server settings into JSON and back. toFields lists the seven members in one fixed
 * order, and toJson builds its object from that list, so both use the same names. fromJson reads
 * those same names back through the shared json helpers.
 */
#include "serversettings.h"

QJsonObject ServerSettings::toJson() const {
    QJsonObject json;
    // A QJsonObject keeps its keys sorted, so the fixed order lives only in toFields' list.
    for (const auto &[key, value] : toFields())
        json.insert(key, value);
    return json;
}

JsonFields ServerSettings::toFields() const {
    return {
        {QStringLiteral("serverName"), serverName},     {QStringLiteral("publicUrl"), publicUrl},
        {QStringLiteral("defaultQuota"), defaultQuota}, {QStringLiteral("trashDays"), trashDays},
        {QStringLiteral("registration"), registration}, {QStringLiteral("webdav"), webdav},
        {QStringLiteral("sharing"), sharing},
    };
}

ServerSettings ServerSettings::fromJson(const QJsonObject &json) {
    ServerSettings s;
    s.serverName = jsonStr(json.value(QLatin1String("serverName")));
    s.publicUrl = jsonStr(json.value(QLatin1String("publicUrl")));
    s.defaultQuota = jsonInt(json.value(QLatin1String("defaultQuota")));
    s.trashDays = jsonInt(json.value(QLatin1String("trashDays")));
    s.registration = jsonBool(json.value(QLatin1String("registration")));
    s.webdav = jsonBool(json.value(QLatin1String("webdav")));
    s.sharing = jsonBool(json.value(QLatin1String("sharing")));
    return s;
}
