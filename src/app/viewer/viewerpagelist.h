#pragma once

#include "common/keyedlistmodel.h"
#include "entry.h"

#include <QList>
#include <QtQml/qqmlregistration.h>

// The pages of the viewer, one entry each. Holds the viewer's own copy of the entries, so
// whatever list the opener passed stays as it was.
class ViewerPageList : public RecordListModel<Entry> {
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

    using RecordListModel::RecordListModel;

    QHash<int, QByteArray> roleNames() const override;

    // Preview addresses follow the session's client.
    void previewsChanged();

    // Edge of the preview asked from the server.
    static constexpr int previewSize = 1024;

protected:
    QString keyOf(const Entry &entry) const override { return entry.path; }
    QVariant recordData(const Entry &entry, int role) const override;
};
