/*
 * Keeps a folder's entries as a QList<Entry> in display order, together with the set of selected
 * paths, and serves them to views by role. Rows index the list directly. A path-to-row hash is
 * built lazily for batches of lookups, and single lookups scan the list. setSelected reports
 * changed rows as ranges of consecutive rows, and large replaced containers are freed through
 * releaseOffThread after the reset.
 */
#include "drive/foldermodel.h"

#include "common/entryvariant.h"
#include "formatting.h"
#include "offthread.h"

#include <algorithm>
#include <utility>

void FolderModel::setEntries(QList<Entry> entries, QSet<QString> selected) {
    beginResetModel();
    // The old list and hash are swapped out inside the reset bracket, so views never see a mix.
    // They are freed only after endResetModel.
    QList<Entry> old = std::exchange(m_entries, std::move(entries));
    m_selected = std::move(selected);
    QHash<QString, int> oldRows = std::exchange(m_rows, {});
    m_rowsBuilt = false;
    endResetModel();
    // A large list the model shared with nobody is freed away from the frame.
    if (old.size() >= 1000) releaseOffThread(std::move(old));
    if (oldRows.size() >= 1000) releaseOffThread(std::move(oldRows));
}

void FolderModel::setSelected(const QSet<QString> &paths) {
    // Many lookups: the table pays for itself.
    if (paths.size() + m_selected.size() > 8) rows();
    QList<int> changed;
    for (const QString &path : paths)
        if (!m_selected.contains(path)) changed.append(rowOf(path));
    for (const QString &path : std::as_const(m_selected))
        if (!paths.contains(path)) changed.append(rowOf(path));
    m_selected = paths;
    // Paths not shown in any row give -1 and produce no signal.
    changed.removeAll(-1);
    // After sorting, consecutive rows such as [3,4,5] go out as one dataChanged range.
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

const QHash<QString, int> &FolderModel::rows() const {
    if (!m_rowsBuilt) {
        m_rows.reserve(m_entries.size());
        for (int i = 0; i < m_entries.size(); ++i)
            m_rows.insert(m_entries[i].path, i);
        m_rowsBuilt = true;
    }
    return m_rows;
}

int FolderModel::rowOf(const QString &path) const {
    if (m_rowsBuilt) return m_rows.value(path, -1);
    // One lookup after a reset (the view finding its current entry again) is a scan: the
    // table of a million paths would stall the frame that shows them.
    if (path.isEmpty()) return -1;
    // The scan returns the first row whose path matches exactly.
    for (qsizetype i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].path == path) return int(i);
    return -1;
}

QString FolderModel::pathAt(int row) const {
    return row >= 0 && row < m_entries.size() ? m_entries[row].path : QString();
}

const Entry *FolderModel::entryAt(const QString &path) const {
    const int row = rowOf(path);
    // The pointer refers into m_entries and is valid only until the next setEntries replaces the
    // list.
    return row < 0 ? nullptr : &m_entries[row];
}

int FolderModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_entries.size());
}

QString FolderModel::subtitleOf(const Entry &entry) {
    // Example: a folder shows only its date, while a file shows its size, " · ", then its date.
    if (entry.dir) return fmtShortDate(entry.mtime);
    return fmtSize(entry.size) + QStringLiteral(" · ") + fmtShortDate(entry.mtime);
}

QString FolderModel::captionOf(const Entry &entry) {
    return entry.dir ? fmtShortDate(entry.mtime) : fmtSize(entry.size);
}

QVariant FolderModel::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    // checkIndex above has confirmed the row is in range, so direct indexing is safe.
    const Entry &e = m_entries[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return e.name;
    case EntryRole:
        return entryToVariant(e);
    case PathRole:
        return e.path;
    case DirRole:
        return e.dir;
    case SizeRole:
        return e.size;
    case ThumbRole:
        return e.thumb;
    case IsVideoRole:
        return e.isVideo();
    case SubtitleRole:
        return subtitleOf(e);
    case CaptionRole:
        return captionOf(e);
    case SelectedRole:
        return m_selected.contains(e.path);
    default:
        return {};
    }
}

QHash<int, QByteArray> FolderModel::roleNames() const {
    return {
        {EntryRole, "entry"},       {NameRole, "name"},         {PathRole, "path"},
        {DirRole, "dir"},           {SizeRole, "size"},         {ThumbRole, "thumb"},
        {IsVideoRole, "isVideo"},   {SubtitleRole, "subtitle"}, {CaptionRole, "caption"},
        {SelectedRole, "selected"},
    };
}
