/*
 * Keeps a folder's entries compactly: each entry becomes a fixed Record whose name and path are
 * UTF-8 spans in shared text blocks, addressed by a 32-bit handle, with mime types stored once and
 * referred to by index. A path that is the folder prefix plus the name stores no text of its own.
 * Entries whose texts would not come back the same from UTF-8, whose time is not UTC, or whose
 * name or path exceeds a block are kept whole in a side list that the record points to. reserve
 * only sets the room the first blocks take; readers rebuild QStrings and Entries from records on
 * demand.
 */
#include "entrytable.h"

#include <QStringView>

#include <algorithm>
#include <stdexcept>

namespace {

// A text that comes back the same from its UTF-8: no lone surrogate, and no leading U+FEFF,
// which QString::fromUtf8 takes for a byte-order mark and drops.
bool fitsUtf8(const QString &text) {
    return QStringView(text).isValidUtf16() && !text.startsWith(QChar(0xFEFF));
}

} // namespace

quint32 EntryTable::addText(QByteArrayView utf8) {
    // A new block starts when none exists or this text would overflow the last one, so a text
    // never spans two blocks.
    if (m_text.isEmpty() || m_text.constLast().size() + utf8.size() > kTextBlock) {
        // The handle keeps kTextShift low bits for the offset, leaving 32 - kTextShift bits for
        // the block number; once that many blocks exist, another could not be addressed.
        if (m_text.size() == (qsizetype(1) << (32 - kTextShift)))
            throw std::length_error("entry texts beyond 4 GiB");
        // The first block grows as needed, so a small folder stays small; the next are taken
        // whole.
        QByteArray next;
        const qsizetype room = m_text.isEmpty() ? std::min(m_expectedText, kTextBlock) : kTextBlock;
        if (room > 0) next.reserve(room);
        m_text.append(std::move(next));
    }
    QByteArray &block = m_text.last();
    const qsizetype offset = block.size();
    block.append(utf8);
    // The block index goes in the high bits and the offset within the block in the low kTextShift
    // bits.
    return quint32(((m_text.size() - 1) << kTextShift) | offset);
}

void EntryTable::appendRecord(const Record &r) {
    // A count equal to blocks times kRecordBlock means the last block is full or none exists, so
    // each block holds exactly kRecordBlock records before the next starts.
    if (m_size == m_records.size() * kRecordBlock) {
        QList<Record> next;
        const qsizetype room =
            m_records.isEmpty() ? std::min(m_expectedRecords, kRecordBlock) : kRecordBlock;
        if (room > 0) next.reserve(room);
        m_records.append(std::move(next));
    }
    m_records.last().append(r);
    ++m_size;
}

quint32 EntryTable::mimeIndex(const QString &mime) {
    // Consecutive entries mostly share a type: the last one first, then the table.
    if (!m_mimes.isEmpty() && m_size > 0) {
        const quint32 last = record(m_size - 1).mime;
        if (m_mimes[last] == mime) return last;
    }
    const auto it = m_mimeIndex.constFind(mime);
    if (it != m_mimeIndex.cend()) return *it;
    const auto index = quint32(m_mimes.size());
    m_mimes.append(mime);
    m_mimeIndex.insert(mime, index);
    return index;
}

// Only remembers the expectation; it is read when a first block is started, so it must come before
// the first append to have an effect.
void EntryTable::reserve(qsizetype entries, qsizetype textBytes) {
    m_expectedRecords = entries;
    m_expectedText = textBytes;
}

void EntryTable::append(QByteArrayView name, QByteArrayView path, bool dir, qint64 size,
                        const QDateTime &mtime, const QString &mime, bool thumb) {
    if (name.size() > kTextBlock || path.size() > kTextBlock) {
        // Longer than a block (no real name is): kept as an entry of its own.
        Entry e;
        e.name = QString::fromUtf8(name);
        e.path = QString::fromUtf8(path);
        e.dir = dir;
        e.size = size;
        e.mtime = mtime;
        e.mime = mime;
        e.thumb = thumb;
        appendWhole(e);
        return;
    }
    Record r{};
    r.size = size;
    r.mtime = mtime.isValid() ? mtime.toMSecsSinceEpoch() : kNoTime;
    r.mime = mimeIndex(mime);
    r.flags = quint8((dir ? Dir : 0) | (thumb ? Thumb : 0));
    // The first path made of a folder, a '/' and the name fixes the shared prefix, slash included:
    // path "a/b/c.txt" with name "c.txt" sets "a/b/". Entries whose path has another form store
    // their own path.
    if (!m_prefixSet && path.size() > name.size() && path.endsWith(name) &&
        path[path.size() - name.size() - 1] == '/') {
        m_prefix = path.first(path.size() - name.size()).toByteArray();
        m_prefixSet = true;
    }
    r.name = addText(name);
    r.nameLength = quint32(name.size());
    // The sizes adding up and both ends matching means the path is exactly prefix plus name.
    const bool folderAndName = m_prefixSet && path.size() == m_prefix.size() + name.size() &&
                               path.startsWith(m_prefix) && path.endsWith(name);
    if (!folderAndName) {
        r.flags |= OwnPath;
        r.path = addText(path);
        r.pathLength = quint32(path.size());
    }
    appendRecord(r);
}

void EntryTable::append(const Entry &e) {
    // The table stores times as UTC milliseconds and rebuilds texts from UTF-8, so anything else
    // goes whole and entry(i) returns it unchanged.
    if (fitsUtf8(e.name) && fitsUtf8(e.path) && (!e.mtime.isValid() || e.mtime.timeSpec() == Qt::UTC)) {
        append(e.name.toUtf8(), e.path.toUtf8(), e.dir, e.size, e.mtime, e.mime, e.thumb);
        // A null text and an empty one read alike: both come back as the empty text.
        return;
    }
    appendWhole(e);
}

void EntryTable::appendWhole(const Entry &e) {
    Record r{};
    r.size = e.size;
    r.mtime = e.mtime.isValid() ? e.mtime.toMSecsSinceEpoch() : kNoTime;
    r.mime = mimeIndex(e.mime);
    r.flags = quint8((e.dir ? Dir : 0) | (e.thumb ? Thumb : 0) | Whole);
    // For a whole record the name field holds an index into m_whole, not a text handle.
    r.name = quint32(m_whole.size());
    m_whole.append(e);
    appendRecord(r);
}

EntryTable EntryTable::fromEntries(const QList<Entry> &entries) {
    EntryTable table;
    table.reserve(entries.size(), 0);
    for (const Entry &e : entries)
        table.append(e);
    return table;
}

QByteArrayView EntryTable::nameUtf8(qsizetype i) const {
    const Record &r = record(i);
    // Whole entries have no UTF-8 here, so callers check keptWhole first.
    if (r.flags & Whole) return {};
    return text(r.name, r.nameLength);
}

QString EntryTable::name(qsizetype i) const {
    const Record &r = record(i);
    if (r.flags & Whole) return m_whole[r.name].name;
    return QString::fromUtf8(text(r.name, r.nameLength));
}

QString EntryTable::path(qsizetype i) const {
    const Record &r = record(i);
    if (r.flags & Whole) return m_whole[r.name].path;
    if (r.flags & OwnPath) return QString::fromUtf8(text(r.path, r.pathLength));
    // No path stored: rebuilt as the shared prefix followed by the name.
    QString path = QString::fromUtf8(m_prefix);
    path += QString::fromUtf8(text(r.name, r.nameLength));
    return path;
}

bool EntryTable::hasPath(qsizetype i, QByteArrayView utf8) const {
    const Record &r = record(i);
    if (r.flags & Whole) return m_whole[r.name].path.toUtf8() == utf8;
    if (r.flags & OwnPath) return text(r.path, r.pathLength) == utf8;
    // Compares the bytes in place, without building the path as a QString.
    return utf8.size() == m_prefix.size() + r.nameLength && utf8.startsWith(m_prefix) &&
           utf8.endsWith(text(r.name, r.nameLength));
}

QDateTime EntryTable::mtime(qsizetype i) const {
    const Record &r = record(i);
    if (r.flags & Whole) return m_whole[r.name].mtime;
    // kNoTime stands for an entry that had no valid time.
    return r.mtime == kNoTime ? QDateTime() : QDateTime::fromMSecsSinceEpoch(r.mtime, Qt::UTC);
}

const QString &EntryTable::mime(qsizetype i) const {
    return m_mimes[record(i).mime];
}

bool EntryTable::isImage(qsizetype i) const {
    return !dir(i) && mime(i).startsWith(QLatin1String("image/"));
}

bool EntryTable::isVideo(qsizetype i) const {
    return !dir(i) && mime(i).startsWith(QLatin1String("video/"));
}

Entry EntryTable::entry(qsizetype i) const {
    const Record &r = record(i);
    if (r.flags & Whole) return m_whole[r.name];
    Entry e;
    e.name = name(i);
    e.path = path(i);
    e.dir = r.flags & Dir;
    e.size = r.size;
    e.mtime = mtime(i);
    e.mime = mime(i);
    e.thumb = r.flags & Thumb;
    return e;
}

QList<Entry> EntryTable::entries() const {
    QList<Entry> out;
    out.reserve(size());
    for (qsizetype i = 0; i < size(); ++i)
        out.append(entry(i));
    return out;
}
