// One destination: its icon in a pill that fills when selected, the label below.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kiruno

AbstractButton {
    id: button

    // {label, icon, selectedIcon}
    property var destination
    property bool selected: false

    implicitWidth: 72
    implicitHeight: 64
    text: destination.label
    checkable: false
    checked: selected
    Accessible.role: Accessible.PageTab
    Accessible.name: text
    Accessible.checkable: true
    Accessible.checked: selected
    hoverEnabled: true

    FocusRing {
        shown: button.visualFocus
        radius: 12
    }

    contentItem: Item {
        implicitWidth: column.implicitWidth
        implicitHeight: column.implicitHeight

        ColumnLayout {
            id: column
            anchors.centerIn: parent
            spacing: 4

            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: 56
                implicitHeight: 32
                radius: 16
                color: button.selected ? Theme.primaryContainer
                                       : button.hovered ? Theme.surfaceVariant : "transparent"

                AppIcon {
                    anchors.centerIn: parent
                    icon: button.selected ? button.destination.selectedIcon : button.destination.icon
                    size: 24
                    color: button.selected ? Theme.primary : Theme.onSurface
                }
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: button.text
                font.pixelSize: 12
                font.weight: button.selected ? Font.DemiBold : Font.Normal
                color: button.selected ? Theme.primary : Theme.onSurface
            }
        }
    }
}
