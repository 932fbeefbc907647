/*
 * Turns the server's JSON into file and folder entries and tells images and videos apart by their
 * MIME type.
 */
#include "entry.h"

#include "json.h"

// A folder never counts, whatever its mime. The test is by prefix, so "image/png" counts as an
// image.
bool Entry::isImage() const {
    return !dir && mime.startsWith(QLatin1String("image/"));
}

bool Entry::isVideo() const {
    return !dir && mime.startsWith(QLatin1String("video/"));
}

Entry Entry::fromJson(const QJsonObject &json) {
    Entry e;
    e.name = jsonStr(json.value(QLatin1String("name")));
    e.path = jsonStr(json.value(QLatin1String("path")));
    e.dir = jsonBool(json.value(QLatin1String("dir")));
    e.size = jsonInt(json.value(QLatin1String("size")));
    // Read as UTC, unlike the local dates of other records; local time applies only when shown.
    e.mtime = jsonUtcDate(json.value(QLatin1String("mtime")));
    e.mime = jsonStr(json.value(QLatin1String("mime")));
    e.thumb = jsonBool(json.value(QLatin1String("thumb")));
    return e;
}

QList<Entry> entriesOf(const QJsonObject &answer) {
    const QJsonArray list = jsonList(answer.value(QLatin1String("entries")));
    QList<Entry> result;
    // One allocation for the whole array, which may hold very many entries.
    result.reserve(list.size());
    for (const QJsonValue &item : list)
        result.append(Entry::fromJson(jsonMap(item)));
    return result;
}
