/*
 * Reads server statistics on demand from the JSON answer kept in raw. Each accessor looks up one
 * member and converts it with the json helpers. The nested helper reaches one level into a
 * sub-object such as memory, storage or disk. Nothing is parsed when the answer arrives, so
 * fromJson only stores the object.
 */
#include "adminstats.h"

#include "json.h"

namespace {

// Two levels deep; for example, memory() reads raw["memory"]["sys"] and storageUsed() reads
// raw["storage"]["used"].
QJsonValue nested(const QJsonObject &raw, const char *outer, const char *inner) {
    return jsonMap(raw.value(QLatin1String(outer))).value(QLatin1String(inner));
}

} // namespace

QString AdminStats::version() const {
    return jsonStr(raw.value(QLatin1String("version")));
}
QString AdminStats::hostname() const {
    return jsonStr(raw.value(QLatin1String("hostname")));
}
QString AdminStats::os() const {
    return jsonStr(raw.value(QLatin1String("os")));
}
QString AdminStats::arch() const {
    return jsonStr(raw.value(QLatin1String("arch")));
}
qint64 AdminStats::cpus() const {
    return jsonInt(raw.value(QLatin1String("cpus")));
}
qint64 AdminStats::uptime() const {
    return jsonInt(raw.value(QLatin1String("uptime")));
}
qint64 AdminStats::memory() const {
    return jsonInt(nested(raw, "memory", "sys"));
}
QString AdminStats::dataDir() const {
    return jsonStr(raw.value(QLatin1String("dataDir")));
}
bool AdminStats::ffmpeg() const {
    return jsonBool(raw.value(QLatin1String("ffmpeg")));
}

QStringList AdminStats::urls() const {
    QStringList result;
    // Each element of the urls array goes through jsonStr in turn, so the list keeps the server's
    // order.
    for (const QJsonValue &item : jsonList(raw.value(QLatin1String("urls"))))
        result.append(jsonStr(item));
    return result;
}

qint64 AdminStats::users() const {
    return jsonInt(raw.value(QLatin1String("users")));
}
qint64 AdminStats::sessions() const {
    return jsonInt(raw.value(QLatin1String("sessions")));
}
qint64 AdminStats::shares() const {
    return jsonInt(raw.value(QLatin1String("shares")));
}
qint64 AdminStats::files() const {
    return jsonInt(nested(raw, "storage", "files"));
}
qint64 AdminStats::folders() const {
    return jsonInt(nested(raw, "storage", "folders"));
}
qint64 AdminStats::storageUsed() const {
    return jsonInt(nested(raw, "storage", "used"));
}
qint64 AdminStats::storageTrash() const {
    return jsonInt(nested(raw, "storage", "trash"));
}
qint64 AdminStats::diskTotal() const {
    return jsonInt(nested(raw, "disk", "total"));
}
qint64 AdminStats::diskFree() const {
    return jsonInt(nested(raw, "disk", "free"));
}

AdminStats AdminStats::fromJson(const QJsonObject &json) {
    // The object is kept whole, and every accessor parses its own member again on each call.
    return AdminStats{json};
}
