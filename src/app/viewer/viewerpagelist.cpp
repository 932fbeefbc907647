#include "viewer/viewerpagelist.h"

#include "appsession.h"
#include "common/entryvariant.h"

int ViewerPageList::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant ViewerPageList::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Entry &entry = m_entries.at(index.row());
    switch (role) {
    case EntryRole:
        return entryToVariant(entry);
    case NameRole:
        return entry.name;
    case IsVideoRole:
        return entry.isVideo();
    case HasThumbRole:
        return entry.thumb;
    case PreviewUrlRole: {
        const std::shared_ptr<ApiClient> api = AppSession::currentApi();
        if (!entry.thumb || !api) return QString();
        return api->thumbUrl(entry.path, previewSize);
    }
    default:
        return {};
    }
}

QHash<int, QByteArray> ViewerPageList::roleNames() const {
    return {
        {EntryRole, "entry"},           {NameRole, "name"},
        {IsVideoRole, "isVideo"},       {HasThumbRole, "hasThumb"},
        {PreviewUrlRole, "previewUrl"},
    };
}

void ViewerPageList::setEntries(QList<Entry> entries) {
    beginResetModel();
    m_entries = std::move(entries);
    endResetModel();
}

void ViewerPageList::removeAt(int row) {
    if (row < 0 || row >= m_entries.size()) return;
    beginRemoveRows({}, row, row);
    m_entries.removeAt(row);
    endRemoveRows();
}

int ViewerPageList::rowOf(const QString &path) const {
    for (qsizetype row = 0; row < m_entries.size(); ++row)
        if (m_entries.at(row).path == path) return int(row);
    return -1;
}

void ViewerPageList::previewsChanged() {
    if (m_entries.isEmpty()) return;
    emit dataChanged(index(0), index(int(m_entries.size()) - 1), {PreviewUrlRole});
}
