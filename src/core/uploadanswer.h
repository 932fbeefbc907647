#pragma once

#include "entry.h"

#include <QByteArrayView>
#include <QJsonObject>
#include <QString>

#include <optional>

// A successful answer of an upload request (create or chunk), with the members the queue
// reads, each as the tolerant readers take it from the decoded object: "id" only when it is a
// text, "offset" only when it is a number, "done" and "skipped" only as the literal true,
// "chunkSize" a number or 0, "entry" only when it is an object.
struct UploadAnswer {
    std::optional<QString> id;
    std::optional<qint64> offset;
    qint64 chunkSize = 0;
    bool done = false;
    bool skipped = false;
    std::optional<Entry> entry;

    static UploadAnswer fromJson(const QJsonObject &json);
};

// The same answer read straight from its bytes: a file of many small ones costs two of these
// per file, and QJsonDocument's parse and object cost more than the rest of the answer's way.
// It reads the flat objects servers write; anything else (escapes in a member other than the
// entry, nested values other than the entry object, numbers other than plain integers, a
// repeated member, a malformed text) gives nullopt, and the caller decodes the text the
// general way, so both roads give the same answer.
std::optional<UploadAnswer> readUploadAnswer(QByteArrayView json);
