/*
 * Maps a share link to the value of each role the QML rows read, under the names they use.
 */
#include "common/sharelist.h"

#include "sharelink.h"

#include <QVariantMap>

QVariant ShareList::recordData(const ShareLink &link, int role) const {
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
        // The URL and the status line are joined on two lines. An unknown role returns an empty
        // variant.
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
