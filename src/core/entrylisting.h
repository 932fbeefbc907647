#pragma once

#include "entry.h"
#include "entrytable.h"

#include <QByteArrayView>
#include <QList>

#include <memory>
#include <optional>

// The entries of a folder listing read straight from the answer's bytes: the same records as
// entriesOf(QJsonDocument::fromJson(json).object()), without building the document first (a
// folder of 100,000 is read in less time than QJsonDocument takes to parse it). It reads the
// plain JSON servers write; anything else (\u escapes, control characters, invalid UTF-8,
// nested values it would have to skip, numbers other than plain integers, a repeated member,
// a byte-order mark, a text beginning with U+FEFF, a malformed text) gives nullopt, and the
// caller takes the general road, so the two never disagree.
std::optional<QList<Entry>> readEntryListing(QByteArrayView json);

// The same entries, read the same way, into a compact table (texts straight from the bytes).
std::optional<EntryTable> readEntryTable(QByteArrayView json);

// That reading done piece by piece as an answer arrives: what is read is let go, so only the
// table and the part of an entry still to come are held. It declines what readEntryListing
// declines, possibly only at the last piece.
class EntryTableStream {
public:
    EntryTableStream();
    ~EntryTableStream();
    EntryTableStream(const EntryTableStream &) = delete;
    EntryTableStream &operator=(const EntryTableStream &) = delete;

    // The size the whole text is declared to have, before the first piece: what is read
    // then fills room taken once (untouched room costs no memory) instead of growing by
    // copies of everything read so far, each a long pause for a large folder.
    void setTotalSize(qint64 bytes);
    // The next piece; last: the text ends with it. False once the text is one left to the
    // general road (from then on nothing is read).
    bool read(QByteArrayView piece, bool last = false);
    // After the last piece: the table (empty when declined).
    EntryTable take();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
