#pragma once

#include <QVariantMap>

struct Entry;

// An Entry as QML sees it: a map with the record's field names
// (name, path, dir, size, mtime, mime, thumb). List models hand these to delegates.
QVariantMap entryToVariant(const Entry &entry);
// The reverse, tolerant of missing or mistyped members.
Entry entryFromVariant(const QVariantMap &map);
