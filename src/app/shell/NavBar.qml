// The bottom navigation of narrow windows.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kiruno

ToolBar {
    id: bar

    required property HomeShell controller
    // The selected section's button, where F6 brings the keyboard.
    readonly property Item currentButton: buttons.count > 0 ? buttons.itemAt(bar.controller.selectedIndex) : null

    implicitHeight: 80
    background: Rectangle {
        color: Theme.surfaceVariant
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        Repeater {
            id: buttons
            model: bar.controller.destinations
            delegate: NavButton {
                required property int index
                required property var modelData
                Layout.fillWidth: true
                destination: modelData
                selected: bar.controller.selectedIndex === index
                onClicked: bar.controller.select(index)
            }
        }
    }
}
