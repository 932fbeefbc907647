// A preview fitted inside its box. With `zoomable`, the wheel and a pinch zoom around the
// pointer, a drag pans, and a double click toggles between fitting and a closer look.
import QtQuick
import Kiruno

Flickable {
    id: root

    // Knows the zoom limits.
    property ViewerPage viewer
    property alias source: picture.source
    property bool zoomable: true
    readonly property alias status: picture.status
    // Relative to fitting inside the box (1).
    property real zoom: 1

    readonly property real fit: root.viewer ? root.viewer.fitScale(root.width, root.height, picture.decodedSize.width, picture.decodedSize.height) : 1
    readonly property real shown: root.fit * root.zoom

    // x, y: the point that stays put, in this item's coordinates.
    function zoomAt(next, x, y) {
        const target = root.viewer.clampZoom(next, root.fit)
        const ratio = target / root.zoom
        const left = (root.contentX + x) * ratio - x
        const top = (root.contentY + y) * ratio - y
        root.zoom = target
        root.contentX = Math.max(0, Math.min(left, root.contentWidth - root.width))
        root.contentY = Math.max(0, Math.min(top, root.contentHeight - root.height))
    }

    function fitAgain() {
        root.zoom = 1
        root.contentX = 0
        root.contentY = 0
    }

    contentWidth: Math.max(root.width, picture.decodedSize.width * root.shown)
    contentHeight: Math.max(root.height, picture.decodedSize.height * root.shown)
    interactive: root.zoom > 1
    boundsBehavior: Flickable.StopAtBounds
    clip: true

    ThumbImage {
        id: picture
        objectName: "preview"
        x: (root.contentWidth - width * root.shown) / 2
        y: (root.contentHeight - height * root.shown) / 2
        width: decodedSize.width
        height: decodedSize.height
        scale: root.shown
        transformOrigin: Item.TopLeft
    }

    PinchArea {
        property real startZoom: 1

        width: root.contentWidth
        height: root.contentHeight
        enabled: root.zoomable
        onPinchStarted: startZoom = root.zoom
        onPinchUpdated: pinch => root.zoomAt(startZoom * pinch.scale, pinch.center.x - root.contentX, pinch.center.y - root.contentY)

        MouseArea {
            anchors.fill: parent
            enabled: root.zoomable
            onWheel: wheel => root.zoomAt(root.zoom * Math.pow(1.25, wheel.angleDelta.y / 120), wheel.x - root.contentX, wheel.y - root.contentY)
            onDoubleClicked: mouse => root.zoomAt(root.viewer.toggledZoom(root.zoom, root.fit), mouse.x - root.contentX, mouse.y - root.contentY)
        }
    }
}
