#include "drive/foldermodel.h"

#include "common/entryvariant.h"
#include "formatting.h"

#include <algorithm>

void FolderModel::setEntries(QList<Entry> entries, QSet<QString> selected) {
    beginResetModel();
    m_entries = std::move(entries);
    m_selected = std::move(selected);
    m_rows.clear();
    m_rowsBuilt = false;
    endResetModel();
}

void FolderModel::setSelected(const QSet<QString> &paths) {
    QList<int> changed;
    for (const QString &path : paths)
        if (!m_selected.contains(path)) changed.append(rowOf(path));
    for (const QString &path : std::as_const(m_selected))
        if (!paths.contains(path)) changed.append(rowOf(path));
    m_selected = paths;
    changed.removeAll(-1);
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
    return rows().value(path, -1);
}

QString FolderModel::pathAt(int row) const {
    return row >= 0 && row < m_entries.size() ? m_entries[row].path : QString();
}

const Entry *FolderModel::entryAt(const QString &path) const {
    const int row = rowOf(path);
    return row < 0 ? nullptr : &m_entries[row];
}

int FolderModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_entries.size());
}

QString FolderModel::subtitleOf(const Entry &entry) {
    if (entry.dir) return fmtShortDate(entry.mtime);
    return fmtSize(entry.size) + QStringLiteral(" · ") + fmtShortDate(entry.mtime);
}

QString FolderModel::captionOf(const Entry &entry) {
    return entry.dir ? fmtShortDate(entry.mtime) : fmtSize(entry.size);
}

QVariant FolderModel::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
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
