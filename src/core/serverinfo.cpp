#include "serverinfo.h"

#include "json.h"

namespace {

// Older servers omit the feature flags; only an explicit false turns a feature off.
bool unlessFalse(const QJsonValue &value) {
    return !(value.isBool() && !value.toBool());
}

} // namespace

ServerInfo ServerInfo::fromJson(const QJsonObject &json) {
    ServerInfo info;
    info.name = jsonStr(json.value(QLatin1String("name")));
    if (info.name.isEmpty()) info.name = QStringLiteral("Кируно");
    info.version = jsonStr(json.value(QLatin1String("version")));
    info.setup = jsonBool(json.value(QLatin1String("setup")));
    info.webdav = unlessFalse(json.value(QLatin1String("webdav")));
    info.sharing = unlessFalse(json.value(QLatin1String("sharing")));
    return info;
}
