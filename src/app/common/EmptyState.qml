// Placeholder for an empty list: icon, title, optional message and optional action button.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

Flickable {
    id: root

    // Icon name from assets/icons.
    property string icon
    property string title
    property string message
    // A button built in the caller's context, e.g. `action: Component { Button { … } }`.
    property Component action: null

    contentWidth: width
    contentHeight: Math.max(height, column.implicitHeight + 64)
    boundsBehavior: Flickable.StopAtBounds
    clip: true
    ScrollBar.vertical: ScrollBar {}

    ColumnLayout {
        id: column
        anchors.centerIn: parent
        width: Math.min(implicitWidth, Math.max(0, root.width - 64))
        spacing: 0

        AppIcon {
            Layout.alignment: Qt.AlignHCenter
            icon: root.icon
            size: 72
            color: Material.primary
        }
        Label {
            Layout.topMargin: 16
            Layout.fillWidth: true
            text: root.title
            font.pixelSize: 22
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        Label {
            Layout.topMargin: 8
            Layout.fillWidth: true
            visible: root.message !== ""
            text: root.message
            font.pixelSize: 14
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        Loader {
            Layout.topMargin: 20
            focus: true
            Layout.alignment: Qt.AlignHCenter
            active: root.action !== null
            visible: active
            sourceComponent: root.action
        }
    }
}
