#pragma once

#include "sharelink.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

// Share links, one row each, in the server's order: the user's links, or one item's.
class ShareList : public QAbstractListModel {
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

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void reset(QList<ShareLink> links);
    void remove(const QString &id);
    // The row of a link by id, -1 when gone; the id of a row, "" when none.
    Q_INVOKABLE int rowOf(const QString &id) const;
    Q_INVOKABLE QString idAt(int row) const;
    const QList<ShareLink> &links() const { return m_links; }
    const ShareLink *find(const QString &id) const;

private:
    QList<ShareLink> m_links;
};
