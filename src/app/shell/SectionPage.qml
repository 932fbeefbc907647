// A section's page: the drive root, recent files, the trash and the profile; the photos keep
// their placeholder until their own page arrives.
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

    Loader {
        id: loader
        anchors.fill: parent
        focus: true
        sourceComponent: root.section === 0 ? drive
                         : root.section === 2 ? recent
                         : root.section === 3 ? trash
                         : root.section === 4 ? profile
                         : placeholder
    }

    Component {
        id: drive
        FolderPageView {
            path: "/"
            root: true
        }
    }

    Component {
        id: recent
        RecentPageView {}
    }

    Component {
        id: trash
        TrashPageView {}
    }

    Component {
        id: profile
        ProfilePageView {}
    }

    Component {
        id: placeholder
        EmptyState {
            icon: root.destination.icon
            title: root.destination.label
        }
    }
}
