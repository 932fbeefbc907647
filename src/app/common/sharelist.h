#pragma once

#include "common/keyedlistmodel.h"
#include "sharelink.h"

#include <QString>
#include <QtQml/qqmlregistration.h>

// Share links, one row each, in the server's order: the user's links, or one item's.
class ShareList : public RecordListModel<ShareLink> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by its screen")

public:
    enum Role {
        IdRole = Qt::UserRole,
        NameRole,
        UrlRole,
        StatusRole,
        // "<url>\n<status line>"
        SubtitleRole,
        // An entry map (name, dir) for the kind icon.
        EntryRole,
    };

    using RecordListModel::RecordListModel;

    QHash<int, QByteArray> roleNames() const override;

protected:
    QString keyOf(const ShareLink &link) const override { return link.id; }
    QVariant recordData(const ShareLink &link, int role) const override;
};
