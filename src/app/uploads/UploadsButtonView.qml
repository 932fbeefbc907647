// The app-bar action of the upload queue: nothing without uploads, a cloud with a check mark
// when all are over, a progress ring with an up arrow while any is queued or running.
import QtQuick
import QtQuick.Controls
import Kiruno

ToolButton {
    id: root
    objectName: "uploadsButton"

    readonly property UploadsButton controller: UploadsButton {}

    visible: root.controller.visible
    ToolTip.visible: hovered
    ToolTip.text: "Загрузки"
    Accessible.name: "Загрузки"
    onClicked: root.controller.open()

    contentItem: Item {
        implicitWidth: 24
        implicitHeight: 24

        AppIcon {
            objectName: "doneIcon"
            anchors.centerIn: parent
            visible: !root.controller.busy
            icon: "cloud-done"
            color: Theme.onSurface
        }
        ProgressRing {
            objectName: "progressRing"
            anchors.centerIn: parent
            width: 24
            height: 24
            visible: root.controller.busy
            value: root.controller.progress
            strokeWidth: 2.5
            color: Theme.primary
            trackColor: Theme.outlineVariant
        }
        AppIcon {
            anchors.centerIn: parent
            visible: root.controller.busy
            icon: "arrow-upward"
            size: 14
            color: Theme.primary
        }
    }
}
