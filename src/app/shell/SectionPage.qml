// A section's page: the drive root, the photos, recent files and the trash; the others keep their
// placeholder (and sign-out on the profile) until their own pages arrive.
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
                         : root.section === 1 ? photos
                         : root.section === 2 ? recent
                         : root.section === 3 ? trash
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
        id: photos
        PhotosPageView {}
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
        id: placeholder
        EmptyState {
            icon: root.destination.icon
            title: root.destination.label
            action: root.section === 4 ? signOut : null
        }
    }

    Component {
        id: signOut
        FilledButton {
            text: "Выйти"
            onClicked: AppSession.startLogout()
        }
    }
}
