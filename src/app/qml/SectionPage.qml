// A section's page until the real one arrives: its placeholder, and sign-out on the profile.
import QtQuick
import QtQuick.Controls
import Kiruno

Item {
    id: root
    objectName: "sectionPage" + section

    property int section
    // {label, icon, selectedIcon}
    property var destination

    EmptyState {
        anchors.fill: parent
        icon: root.destination.icon
        title: root.destination.label
        action: root.section === 4 ? signOut : null
    }

    // The way to the upload queue until the folder page's app bar carries it.
    Loader {
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 8
        active: root.section === 0
        sourceComponent: UploadsButtonView {}
    }

    Component {
        id: signOut
        Button {
            text: "Выйти"
            highlighted: true
            Accessible.name: text
            onClicked: AppSession.startLogout()
        }
    }
}
