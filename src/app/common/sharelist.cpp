#include "common/sharelist.h"

#include "sharelink.h"

#include <QVariantMap>

#include <utility>

int ShareList::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_links.size());
}

QVariant ShareList::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ShareLink &link = m_links.at(index.row());
    switch (role) {
    case IdRole:
        return link.id;
    case NameRole:
        return link.name;
    case UrlRole:
        return link.url;
    case StatusRole:
        return shareStatusLine(link);
    case SubtitleRole:
        return link.url + QLatin1Char('\n') + shareStatusLine(link);
    case EntryRole:
        return QVariantMap{{QStringLiteral("name"), link.name}, {QStringLiteral("dir"), link.dir}};
    default:
        return {};
    }
}

QHash<int, QByteArray> ShareList::roleNames() const {
    return {{IdRole, "linkId"},     {NameRole, "name"},         {UrlRole, "url"},
            {StatusRole, "status"}, {SubtitleRole, "subtitle"}, {EntryRole, "entry"}};
}

void ShareList::reset(QList<ShareLink> links) {
    beginResetModel();
    m_links = std::move(links);
    endResetModel();
}

void ShareList::remove(const QString &id) {
    const int row = rowOf(id);
    if (row < 0) return;
    beginRemoveRows({}, row, row);
    m_links.removeAt(row);
    endRemoveRows();
}

int ShareList::rowOf(const QString &id) const {
    for (qsizetype i = 0; i < m_links.size(); ++i)
        if (m_links.at(i).id == id) return int(i);
    return -1;
}

QString ShareList::idAt(int row) const {
    return row >= 0 && row < m_links.size() ? m_links.at(row).id : QString();
}

const ShareLink *ShareList::find(const QString &id) const {
    const int row = rowOf(id);
    return row < 0 ? nullptr : &m_links.at(row);
}
