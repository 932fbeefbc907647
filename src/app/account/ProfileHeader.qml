// The top of the profile: the initial in a circle, the name, login and role, the rename
// button, and the storage bar with its line.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kiruno

Column {
    id: header

    required property ProfilePage controller

    topPadding: 16
    spacing: 16

    RowLayout {
        x: 16
        width: header.width - 32
        spacing: 16

        Rectangle {
            objectName: "avatar"
            Layout.preferredWidth: 56
            Layout.preferredHeight: 56
            radius: 28
            color: Theme.primary

            Label {
                objectName: "initialLabel"
                anchors.centerIn: parent
                text: header.controller.initial
                textFormat: Text.PlainText
                font.pixelSize: 24
                font.weight: Font.Medium
                color: Theme.onPrimary
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                objectName: "nameLabel"
                Layout.fillWidth: true
                text: header.controller.displayName
                textFormat: Text.PlainText
                font.pixelSize: 22
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Label {
                objectName: "accountLabel"
                Layout.fillWidth: true
                text: header.controller.accountLine
                textFormat: Text.PlainText
                font.pixelSize: 14
                color: Theme.outline
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
        ToolButton {
            objectName: "renameButton"
            icon.source: "qrc:/qt/qml/Kiruno/assets/icons/edit.svg"
            ToolTip.visible: hovered
            ToolTip.text: "Изменить имя"
            Accessible.name: "Изменить имя"
            onClicked: header.controller.startRename()
        }
    }

    StorageBar {
        objectName: "storageBar"
        x: 16
        width: header.width - 32
        used: header.controller.storageUsed
        total: header.controller.storageTotal
        label: header.controller.storageLabel
    }

    Rectangle {
        width: header.width
        height: 1
        color: Theme.outlineVariant
    }
}
