/*
 * Supplies the viewer pages' role values from each Entry record held by the RecordListModel base.
 * Preview addresses are built from the session's current API client each time a view asks.
 */
#include "viewer/viewerpagelist.h"

#include "appsession.h"
#include "common/entryvariant.h"

QVariant ViewerPageList::recordData(const Entry &entry, int role) const {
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
        // With no thumbnail or no client, the role is an empty string and no address is built.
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

void ViewerPageList::previewsChanged() {
    // Only the preview role is renewed, for every row; names and entries stay as they were.
    allChanged({PreviewUrlRole});
}
