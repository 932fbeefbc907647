#pragma once

#include "entry.h"

#include <QByteArrayView>
#include <QList>

#include <optional>

// The entries of a folder listing read straight from the answer's bytes: the same records as
// entriesOf(QJsonDocument::fromJson(json).object()), without building the document first (a
// folder of 100,000 is read in less time than QJsonDocument takes to parse it). It reads the
// plain JSON servers write; anything else (\u escapes, control characters, invalid UTF-8,
// nested values it would have to skip, numbers other than plain integers, a repeated member,
// a byte-order mark, a text beginning with U+FEFF, a malformed text) gives nullopt, and the
// caller takes the general road, so the two never disagree.
std::optional<QList<Entry>> readEntryListing(QByteArrayView json);
