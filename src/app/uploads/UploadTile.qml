// One upload in the uploads list: kind icon, name, a thin bar, the status line and the
// control that fits the task's state. Fed by the roles of UploadList.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kiruno

Item {
    id: tile

    required property int index
    required property string name
    required property string kindIcon
    required property color kindColor
    required property real progress
    required property string statusText
    required property bool isError
    required property int trailing
    required property var taskId

    signal cancelRequested(var taskId)
    signal retryRequested(var taskId)

    implicitHeight: row.implicitHeight + 24 + divider.height
    Accessible.role: Accessible.ListItem
    Accessible.name: tile.name
    Accessible.description: tile.statusText
    Accessible.focusable: true
    // A screen reader's activation: what its button offers (try again or cancel).
    Accessible.onPressAction: {
        if (tile.trailing === UploadList.Retry)
            tile.retryRequested(tile.taskId)
        else if (tile.trailing === UploadList.Cancel)
            tile.cancelRequested(tile.taskId)
    }

    FocusRing {
        shown: tile.activeFocus
    }

    Rectangle {
        id: divider
        anchors.top: parent.top
        width: parent.width
        height: tile.index > 0 ? 1 : 0
        color: Theme.outlineVariant
    }

    RowLayout {
        id: row
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: divider.bottom
        anchors.topMargin: 12
        anchors.leftMargin: 16
        anchors.rightMargin: 8
        spacing: 16

        AppIcon {
            Layout.alignment: Qt.AlignVCenter
            icon: tile.kindIcon
            size: 28
            color: tile.kindColor
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0

            Label {
                objectName: "nameLabel"
                Layout.fillWidth: true
                text: tile.name
                textFormat: Text.PlainText
                font.pixelSize: 15
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            ProgressBar {
                objectName: "rowBar"
                Layout.fillWidth: true
                Layout.topMargin: 4
                Layout.preferredHeight: 4
                value: tile.progress
                Accessible.name: tile.name
            }
            Label {
                objectName: "statusLabel"
                Layout.fillWidth: true
                Layout.topMargin: 4
                text: tile.statusText
                textFormat: Text.PlainText
                font.pixelSize: 13
                color: tile.isError ? Theme.error : Theme.onSurface
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                maximumLineCount: 2
            }
        }

        ToolButton {
            objectName: "cancelButton"
            // Delete on the row cancels; not a Tab stop in every row.
            focusPolicy: Qt.NoFocus
            visible: tile.trailing === UploadList.Cancel
            icon.source: "qrc:/qt/qml/Kiruno/assets/icons/close.svg"
            ToolTip.visible: hovered
            ToolTip.text: "Отменить"
            Accessible.name: "Отменить"
            onClicked: tile.cancelRequested(tile.taskId)
        }
        AppIcon {
            objectName: "doneMark"
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            visible: tile.trailing === UploadList.Done
            icon: "check-circle"
            color: Theme.primary
        }
        ToolButton {
            objectName: "retryButton"
            // Enter on the row tries again; not a Tab stop in every row.
            focusPolicy: Qt.NoFocus
            visible: tile.trailing === UploadList.Retry
            icon.source: "qrc:/qt/qml/Kiruno/assets/icons/refresh.svg"
            ToolTip.visible: hovered
            ToolTip.text: "Повторить"
            Accessible.name: "Повторить"
            onClicked: tile.retryRequested(tile.taskId)
        }
    }
}
