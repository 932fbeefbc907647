// Used / total storage: a rounded bar and a caption under it.
import QtQuick
import QtQuick.Controls
import Kiruno

Column {
    id: root

    // Bytes; real because QML integers stop at 2^31.
    property real used: 0
    property real total: 0
    property string label

    readonly property real fraction: StorageUsage.fraction(root.used, root.total)
    readonly property color barColor: StorageUsage.critical(root.used, root.total) ? Theme.error : Theme.primary

    spacing: 6

    ProgressBar {
        id: bar
        width: root.width
        value: root.fraction
        Accessible.name: root.label
        background: Rectangle {
            implicitHeight: 10
            radius: 8
            color: Theme.surfaceVariant
        }
        contentItem: Item {
            implicitHeight: 10
            Rectangle {
                objectName: "storageFill"
                width: bar.visualPosition * parent.width
                height: parent.height
                radius: 8
                color: root.barColor
            }
        }
    }

    Label {
        width: root.width
        text: root.label
        font.pixelSize: 12
        wrapMode: Text.Wrap
    }
}
