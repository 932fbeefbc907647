/*
 * Serves a folder page's rows from an EntryTable through m_order, which maps each row to a table
 * index. Reordering therefore swaps one index list, and row texts are formatted in data() only
 * when asked. The selection is a set of paths, and setSelected reports changed rows as runs of
 * consecutive rows. A path-to-row hash is built lazily, only when many lookups come at once.
 * Otherwise rowOf scans, starting from m_lastAsked. Replaced containers of kReleaseOffThread or
 * more elements go to releaseOffThread after the model's signals.
 */
#include "drive/folderentrylist.h"

#include "common/entryvariant.h"
#include "filekind.h"
#include "formatting.h"
#include "offthread.h"

#include <QByteArray>
#include <QColor>

#include <algorithm>
#include <numeric>
#include <utility>

namespace {

// From this many rows a table let go of is freed on the worker, away from the frame.
constexpr qsizetype kReleaseOffThread = 1000;

} // namespace

void FolderEntryList::setEntries(EntryTable table, QList<quint32> order, QSet<QString> selected) {
    // The old containers are moved out inside the reset bracket and freed only after
    // endResetModel. m_rows and m_lastAsked are cleared because both refer to the old table.
    beginResetModel();
    EntryTable oldTable = std::exchange(m_table, std::move(table));
    QList<quint32> oldOrder = std::exchange(m_order, std::move(order));
    m_selected = std::move(selected);
    QHash<QString, int> oldRows = std::exchange(m_rows, {});
    m_rowsBuilt = false;
    m_lastAsked = -1;
    endResetModel();
    // A large table the model shared with nobody is freed away from the frame.
    if (oldTable.size() >= kReleaseOffThread) releaseOffThread(std::move(oldTable));
    if (oldOrder.size() >= kReleaseOffThread) releaseOffThread(std::move(oldOrder));
    if (oldRows.size() >= kReleaseOffThread) releaseOffThread(std::move(oldRows));
}

void FolderEntryList::setOrder(QList<quint32> order) {
    // order must have as many rows as before, and each value must be a table index below
    // m_table.size().
    Q_ASSERT(order.size() == m_order.size());
    emit layoutAboutToBeChanged({}, VerticalSortHint);
    // Indices others hold (none in the window; testers hold a few) follow their entries.
    if (const QModelIndexList held = persistentIndexList(); !held.isEmpty()) {
        // This is the inverse of the new order. Example: order [2,0,1] gives rowOfEntry[2]=0,
        // [0]=1, [1]=2.
        QList<int> rowOfEntry(m_table.size());
        for (int row = 0; row < order.size(); ++row)
            rowOfEntry[order[row]] = row;
        QModelIndexList moved;
        moved.reserve(held.size());
        for (const QModelIndex &at : held)
            moved.append(index(rowOfEntry[indexAt(at.row())]));
        changePersistentIndexList(held, moved);
    }
    QList<quint32> oldOrder = std::exchange(m_order, std::move(order));
    // Only the row hash is dropped. m_lastAsked is a table index, which a new order does not
    // change, so it stays valid.
    QHash<QString, int> oldRows = std::exchange(m_rows, {});
    m_rowsBuilt = false;
    emit layoutChanged({}, VerticalSortHint);
    if (oldOrder.size() >= kReleaseOffThread) releaseOffThread(std::move(oldOrder));
    if (oldRows.size() >= kReleaseOffThread) releaseOffThread(std::move(oldRows));
}

void FolderEntryList::setEntries(const QList<Entry> &entries, QSet<QString> selected) {
    QList<quint32> order(entries.size());
    std::iota(order.begin(), order.end(), quint32{0});
    setEntries(EntryTable::fromEntries(entries), std::move(order), std::move(selected));
}

void FolderEntryList::setSelected(const QSet<QString> &paths) {
    // Many lookups: the table pays for itself.
    if (paths.size() + m_selected.size() > 8) rows();
    QList<int> changed;
    for (const QString &path : paths)
        if (!m_selected.contains(path)) changed.append(rowOf(path));
    for (const QString &path : std::as_const(m_selected))
        if (!paths.contains(path)) changed.append(rowOf(path));
    // The new set is stored before the signals, so data() already answers with the new state when
    // views re-read.
    m_selected = paths;
    changed.removeAll(-1);
    // Sorting lets runs merge: changed rows [7,3,4,5] become [3,4,5,7], which gives one signal for
    // rows 3 to 5 and one for row 7.
    std::sort(changed.begin(), changed.end());
    // Neighbouring rows go out as one range: selecting everything is one signal, not 100,000.
    const QList<int> roles{SelectedRole};
    for (qsizetype i = 0; i < changed.size();) {
        qsizetype j = i;
        while (j + 1 < changed.size() && changed[j + 1] == changed[j] + 1)
            ++j;
        emit dataChanged(index(changed[i]), index(changed[j]), roles);
        i = j + 1;
    }
}

const QHash<QString, int> &FolderEntryList::rows() const {
    if (!m_rowsBuilt) {
        m_rows.reserve(m_order.size());
        for (int row = 0; row < m_order.size(); ++row)
            m_rows.insert(m_table.path(indexAt(row)), row);
        m_rowsBuilt = true;
    }
    return m_rows;
}

int FolderEntryList::rowOf(const QString &path) const {
    if (m_rowsBuilt) return m_rows.value(path, -1);
    // One lookup after a reset (the view finding its current entry again) is a scan: the
    // table of a million paths would stall the frame that shows them. The entry is found in
    // the table's own order (at once when it is the one last asked about), then its row.
    if (path.isEmpty()) return -1;
    const QByteArray utf8 = path.toUtf8();
    // The entry last asked about is tried first. If it no longer has this path, or none is set,
    // the table is scanned in its own order by UTF-8 comparison.
    qsizetype i = m_lastAsked;
    if (i < 0 || !m_table.hasPath(i, utf8)) {
        i = 0;
        while (i < m_table.size() && !m_table.hasPath(i, utf8))
            ++i;
        if (i == m_table.size()) return -1;
    }
    // Remembering the table index lets the next call for the same path skip the table scan.
    m_lastAsked = i;
    const auto at = std::find(m_order.cbegin(), m_order.cend(), quint32(i));
    // A table entry that no row of m_order shows also returns -1.
    return at == m_order.cend() ? -1 : int(at - m_order.cbegin());
}

QString FolderEntryList::pathAt(int row) const {
    if (row < 0 || row >= m_order.size()) return QString();
    // Recording the index here lets a later rowOf for this path, for example after setOrder, skip
    // its table scan.
    m_lastAsked = indexAt(row);
    return m_table.path(m_lastAsked);
}

Entry FolderEntryList::entryAt(int row) const {
    // row must be within 0 and rowCount() - 1; unlike pathAt, this does not check it.
    return m_table.entry(indexAt(row));
}

QList<Entry> FolderEntryList::entries() const {
    QList<Entry> out;
    out.reserve(m_order.size());
    for (const quint32 i : m_order)
        out.append(m_table.entry(qsizetype(i)));
    return out;
}

QList<Entry> FolderEntryList::media() const {
    QList<Entry> out;
    // The kind flags come from the table, so entries are made only for images and videos, in row
    // order.
    for (const quint32 i : m_order)
        if (m_table.isImage(qsizetype(i)) || m_table.isVideo(qsizetype(i)))
            out.append(m_table.entry(qsizetype(i)));
    return out;
}

std::optional<Entry> FolderEntryList::entryOf(const QString &path) const {
    const int row = rowOf(path);
    if (row < 0) return std::nullopt;
    return entryAt(row);
}

int FolderEntryList::rowCount(const QModelIndex &parent) const {
    // A flat list: a valid parent has no children.
    return parent.isValid() ? 0 : int(m_order.size());
}

QVariant FolderEntryList::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const qsizetype i = indexAt(index.row());
    const EntryTable &t = m_table;
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return t.name(i);
    case EntryRole:
        return entryToVariant(t.entry(i));
    case PathRole:
        return t.path(i);
    case DirRole:
        return t.dir(i);
    case SizeRole:
        return t.fileSize(i);
    case ThumbRole:
        return t.thumb(i);
    case IsVideoRole:
        return t.isVideo(i);
    case SubtitleRole:
        if (t.dir(i)) return fmtShortDate(t.mtime(i));
        return fmtSize(t.fileSize(i)) + QStringLiteral(" · ") + fmtShortDate(t.mtime(i));
    case CaptionRole:
        return t.dir(i) ? fmtShortDate(t.mtime(i)) : fmtSize(t.fileSize(i));
    case SelectedRole:
        // The empty check skips building the row's path string whenever nothing is selected.
        return !m_selected.isEmpty() && m_selected.contains(t.path(i));
    case KindIconRole:
        // The kind is found from the name and MIME type on each call, and nothing is cached.
        return kindByName(t.name(i), t.mime(i)).icon;
    case KindColorRole:
        return QColor::fromRgba(kindByName(t.name(i), t.mime(i)).color);
    default:
        return {};
    }
}

QHash<int, QByteArray> FolderEntryList::roleNames() const {
    return {
        {EntryRole, "entry"},       {NameRole, "name"},         {PathRole, "path"},
        {DirRole, "dir"},           {SizeRole, "size"},         {ThumbRole, "thumb"},
        {IsVideoRole, "isVideo"},   {SubtitleRole, "subtitle"}, {CaptionRole, "caption"},
        {SelectedRole, "selected"},   {KindIconRole, "kindIcon"}, {KindColorRole, "kindColor"},
    };
}
