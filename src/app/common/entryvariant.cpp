/*
 * Converts an Entry to and from the map QML delegates use, under the same seven keys both ways.
 */
#include "common/entryvariant.h"

#include "entry.h"

QVariantMap entryToVariant(const Entry &entry) {
    return {
        {QStringLiteral("name"), entry.name},   {QStringLiteral("path"), entry.path},
        {QStringLiteral("dir"), entry.dir},     {QStringLiteral("size"), entry.size},
        {QStringLiteral("mtime"), entry.mtime}, {QStringLiteral("mime"), entry.mime},
        {QStringLiteral("thumb"), entry.thumb},
    };
}

Entry entryFromVariant(const QVariantMap &map) {
    Entry entry;
    entry.name = map.value(QStringLiteral("name")).toString();
    entry.path = map.value(QStringLiteral("path")).toString();
    entry.dir = map.value(QStringLiteral("dir")).toBool();
    // A missing size becomes 0 and a missing mtime an invalid QDateTime, so a partial map still
    // yields an Entry.
    entry.size = map.value(QStringLiteral("size")).toLongLong();
    entry.mtime = map.value(QStringLiteral("mtime")).toDateTime();
    entry.mime = map.value(QStringLiteral("mime")).toString();
    entry.thumb = map.value(QStringLiteral("thumb")).toBool();
    return entry;
}
