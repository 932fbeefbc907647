// The vertical navigation of wide windows: the logo above the five sections.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kiruno

Pane {
    id: rail

    required property HomeShell controller
    // The selected section's button, where F6 brings the keyboard.
    readonly property Item currentButton: buttons.count > 0 ? buttons.itemAt(rail.controller.selectedIndex) : null

    implicitWidth: 88
    padding: 0
    topPadding: 16
    background: Rectangle {
        color: Theme.background
    }

    ColumnLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 12

        Image {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 40
            Layout.preferredHeight: 40
            Layout.bottomMargin: 12
            // The size shown: Qt decodes it at that size times the screen's scale.
            sourceSize.width: 40
            sourceSize.height: 40
            source: "qrc:/qt/qml/Kiruno/assets/logo.png"
            fillMode: Image.PreserveAspectFit
        }

        Repeater {
            id: buttons
            model: rail.controller.destinations
            delegate: NavButton {
                required property int index
                required property var modelData
                Layout.alignment: Qt.AlignHCenter
                destination: modelData
                selected: rail.controller.selectedIndex === index
                onClicked: rail.controller.select(index)
            }
        }
    }
}
