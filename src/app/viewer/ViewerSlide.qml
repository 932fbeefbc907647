// One page of the viewer: the entry's large preview (zoomable for images), a white spinner
// while it loads, NoPreview when there is none, and a play button over videos.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Kiruno

Item {
    id: slide

    required property int index
    required property var entry
    required property bool isVideo
    // "" when the server has no preview of the entry.
    required property string previewUrl
    property ViewerPage viewer

    readonly property bool zoomed: picture.zoom > 1
    readonly property bool noPreview: slide.previewUrl === "" || picture.status === ThumbImage.Error

    // Zooms a picture around its middle by factor; videos and files without one stay as they are.
    function zoomBy(factor) {
        if (!slide.isVideo && !slide.noPreview)
            picture.zoomAt(picture.zoom * factor, picture.width / 2, picture.height / 2)
    }

    function fit() {
        picture.fitAgain()
    }

    // A page turned away from starts fitted again.
    ListView.onIsCurrentItemChanged: picture.fitAgain()

    ViewerPicture {
        id: picture
        objectName: "picture"
        anchors.fill: parent
        visible: !slide.noPreview
        viewer: slide.viewer
        source: slide.previewUrl
        zoomable: !slide.isVideo
    }

    BusyIndicator {
        objectName: "busy"
        anchors.centerIn: parent
        running: !slide.noPreview && picture.status === ThumbImage.Loading
        visible: running
        Material.accent: "white"
    }

    NoPreview {
        id: noPreview
        objectName: "noPreview"
        anchors.centerIn: parent
        visible: slide.noPreview
        entry: slide.entry
        onOpenRequested: slide.viewer.openExternally(slide.index)
    }

    RoundButton {
        id: play
        objectName: "playButton"
        anchors.horizontalCenter: parent.horizontalCenter
        // Over the picture; above the stand-in when there is none, so its texts stay readable.
        anchors.verticalCenter: parent.verticalCenter
        anchors.verticalCenterOffset: slide.noPreview ? -(noPreview.height + play.height) / 2 - 24 : 0
        visible: slide.isVideo
        padding: 16
        icon.color: Theme.onPrimary
        // Drawn without Material's elevation shader, which the software renderer cannot show.
        background: Rectangle {
            radius: width / 2
            color: play.down ? Qt.darker(Theme.primary, 1.15) : play.hovered ? Qt.lighter(Theme.primary, 1.08) : Theme.primary
        }
        icon.source: "qrc:/qt/qml/Kiruno/assets/icons/play-arrow.svg"
        icon.width: 56
        icon.height: 56
        ToolTip.visible: hovered
        ToolTip.text: "Смотреть"
        Accessible.name: "Смотреть"
        onClicked: slide.viewer.openExternally(slide.index)
    }
}
