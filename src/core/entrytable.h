#pragma once

#include "entry.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <limits>

// The entries of a folder held compactly: a small fixed record per entry and the texts as
// UTF-8 in one block, a path only where it is not the folder's path and the name, each type
// once. A folder of a million entries costs a fraction of its listing's text; an Entry or a
// text is made when asked for (a row that is drawn, an entry acted on). Every part is shared
// on copy, as Qt's containers are: a copy costs nothing, and once filled it is only read, so a
// worker may sort a copy while the screen shows another.
class EntryTable {
public:
    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }

    Entry entry(qsizetype i) const;
    QString name(qsizetype i) const;
    QString path(qsizetype i) const;
    bool dir(qsizetype i) const { return record(i).flags & Dir; }
    qint64 fileSize(qsizetype i) const { return record(i).size; }
    // UTC, invalid when the entry has none.
    QDateTime mtime(qsizetype i) const;
    bool hasTime(qsizetype i) const { return record(i).mtime != kNoTime; }
    // Milliseconds since the epoch; only when hasTime.
    qint64 mtimeMs(qsizetype i) const { return record(i).mtime; }
    const QString &mime(qsizetype i) const;
    bool thumb(qsizetype i) const { return record(i).flags & Thumb; }
    bool isImage(qsizetype i) const;
    bool isVideo(qsizetype i) const;
    // The name's UTF-8; none for an entry kept whole (a text UTF-8 cannot carry).
    QByteArrayView nameUtf8(qsizetype i) const;
    bool keptWhole(qsizetype i) const { return record(i).flags & Whole; }
    // Whether entry i has this path, given as UTF-8.
    bool hasPath(qsizetype i, QByteArrayView utf8) const;

    // All of them, made at once: for small folders and tests.
    QList<Entry> entries() const;
    static EntryTable fromEntries(const QList<Entry> &entries);

    void reserve(qsizetype entries, qsizetype textBytes);
    void append(const Entry &e);
    // Texts as valid UTF-8; mtime UTC or invalid.
    void append(QByteArrayView name, QByteArrayView path, bool dir, qint64 size,
                const QDateTime &mtime, const QString &mime, bool thumb);

private:
    enum Flag : quint8 {
        Dir = 1,
        Thumb = 2,
        OwnPath = 4, // the path is in the block; otherwise it is the folder's and the name
        Whole = 8,   // texts UTF-8 cannot carry (lone surrogates): the entry kept as it is
    };
    static constexpr qint64 kNoTime = std::numeric_limits<qint64>::min();

    struct Record {
        qint64 size;
        qint64 mtime;
        quint32 name; // offset in m_text; for a Whole entry, its index in m_whole
        quint32 nameLength;
        quint32 path;
        quint32 pathLength;
        quint32 mime;
        quint8 flags;
    };

    // Records and texts live in blocks of a fixed size: a table filled piece by piece as an
    // answer arrives never copies all it holds to grow (for a million entries, copies of
    // tens of MiB, each a long pause), only a block growing to its size of a few MiB.
    static constexpr int kRecordShift = 16; // 65,536 records a block
    static constexpr int kTextShift = 22;   // 4 MiB of text a block
    static constexpr qsizetype kRecordBlock = qsizetype(1) << kRecordShift;
    static constexpr qsizetype kTextBlock = qsizetype(1) << kTextShift;

    const Record &record(qsizetype i) const {
        return m_records[i >> kRecordShift][i & (kRecordBlock - 1)];
    }
    void appendRecord(const Record &r);
    void appendWhole(const Entry &e);
    // At most kTextBlock bytes; the offset names the block and the place in it.
    quint32 addText(QByteArrayView utf8);
    quint32 mimeIndex(const QString &mime);
    QByteArrayView text(quint32 at, quint32 length) const {
        return QByteArrayView(m_text[at >> kTextShift].constData() + (at & (kTextBlock - 1)),
                              length);
    }

    QList<QList<Record>> m_records;
    QList<QByteArray> m_text;
    qsizetype m_size = 0;
    // What reserve() announced: the first blocks are taken at that size, not grown.
    qsizetype m_expectedRecords = 0;
    qsizetype m_expectedText = 0;
    // The folder part of the paths ("/a/b/"), from the first entry whose path ends in its name.
    QByteArray m_prefix;
    bool m_prefixSet = false;
    QList<QString> m_mimes;
    QHash<QString, quint32> m_mimeIndex;
    QList<Entry> m_whole;
};
