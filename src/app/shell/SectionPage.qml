// A section's page: the drive root, the photos, recent files, the trash and the profile.
import QtQuick
import QtQuick.Controls
import Kiruno

Item {
    id: root
    objectName: "sectionPage" + section

    property int section
    // {label, icon, selectedIcon}
    property var destination

    // The section's list, or nothing for a section still to come.
    readonly property Item focusTarget: loader.item ? (loader.item.focusTarget ?? null) : null

    // A section's page loads by address, so its types (and those of what it opens) load only
    // when the section is first visited.
    readonly property var views: ["FolderPageView.qml", "PhotosPageView.qml", "RecentPageView.qml",
                                  "TrashPageView.qml", "ProfilePageView.qml"]

    Loader {
        id: loader
        anchors.fill: parent
        focus: true
    }

    Component.onCompleted: {
        if (root.section < root.views.length)
            loader.setSource(root.views[root.section],
                             root.section === 0 ? { path: "/", root: true } : {})
        else
            loader.sourceComponent = placeholder
    }

    Component {
        id: placeholder
        EmptyState {
            icon: root.destination.icon
            title: root.destination.label
        }
    }
}
