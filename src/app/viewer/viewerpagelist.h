#pragma once

#include "entry.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

// The pages of the viewer, one entry each. Holds the viewer's own copy of the entries, so
// whatever list the opener passed stays as it was.
class ViewerPageList : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by ViewerPage")

public:
    enum Role {
        EntryRole = Qt::UserRole,
        NameRole,
        IsVideoRole,
        HasThumbRole,
        PreviewUrlRole, // the server's large preview; "" when there is none or no client
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<Entry> &entries() const { return m_entries; }
    void setEntries(QList<Entry> entries);
    void removeAt(int row);
    // The row holding path, or -1.
    int rowOf(const QString &path) const;
    // Preview addresses follow the session's client.
    void previewsChanged();

    // Edge of the preview asked from the server.
    static constexpr int previewSize = 1024;

private:
    QList<Entry> m_entries;
};
