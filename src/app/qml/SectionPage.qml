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
