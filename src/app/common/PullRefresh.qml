// Pull-to-refresh for a Flickable: drag the content down past the top (with a finger or a
// mouse) and let go beyond the threshold to ask for a refresh. Place it over the flickable.
import QtQuick
import Kiruno

Item {
    id: root

    property Flickable flickable
    // How far the content must be pulled before letting go refreshes.
    property real threshold: 80

    signal refresh

    readonly property real pull: root.flickable ? Math.max(0, -root.flickable.verticalOvershoot) : 0

    height: 48
    clip: false

    Connections {
        target: root.flickable
        function onDragEnded() {
            if (root.pull >= root.threshold)
                root.refresh()
        }
    }

    Rectangle {
        objectName: "pullIndicator"
        anchors.horizontalCenter: parent.horizontalCenter
        y: Math.min(root.pull, root.threshold) / 2 - height / 2 + 12
        width: 40
        height: 40
        radius: 20
        visible: root.pull > 0
        color: Theme.background
        border.color: Theme.outlineVariant

        ProgressRing {
            anchors.centerIn: parent
            width: 24
            height: 24
            value: Math.min(1, root.pull / root.threshold)
            strokeWidth: 2.5
            color: Theme.primary
            trackColor: "transparent"
        }
    }
}
