// One entry of the folder grid: picture, name and a caption; tinted while selected. Fed by
// the roles of FolderEntryList.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Controls.Material.impl
import Kiruno

ItemDelegate {
    id: tile

    required property int index
    required property string name
    required property string path
    required property bool dir
    required property bool thumb
    required property string kindIcon
    required property color kindColor
    required property bool isVideo
    required property string caption
    required property bool selected
    property bool selectionMode: false
    // Whether the ripple was made (on the first touch).
    property bool touched: false

    signal tapped
    signal longPressed
    // scenePos: where the secondary click happened, in window coordinates.
    signal secondaryTapped(point scenePos)

    padding: 6
    // One Tab stop for the whole list (the view's); the view hands focus to its current item.
    focusPolicy: Qt.NoFocus
    Accessible.role: Accessible.ListItem
    Accessible.name: tile.name
    Accessible.focusable: true
    Accessible.selectable: true
    Accessible.selected: tile.selected

    onClicked: tile.tapped()
    onPressAndHold: tile.longPressed()

    // Takes the right button for itself: the delegate would count it as a click too.
    MouseArea {
        id: rightClicks
        anchors.fill: parent
        acceptedButtons: Qt.RightButton
        onClicked: (mouse) => tile.secondaryTapped(rightClicks.mapToItem(null, mouse.x, mouse.y))
    }

    FocusRing {
        objectName: "focusRing"
        shown: tile.activeFocus
        radius: 14
    }

    background: Rectangle {
        objectName: "tileBackground"
        radius: 14
        color: tile.selected ? Theme.primaryContainer : "transparent"
        Behavior on color {
            ColorAnimation { duration: 200 }
        }

        // Made when the tile is first pressed, hovered or focused: a screenful of tiles is
        // made at once and most are never touched. Kept from then on, for its fading out.
        Loader {
            width: parent.width
            height: parent.height
            active: tile.down || tile.visualFocus || tile.hovered || tile.touched
            onLoaded: tile.touched = true
            sourceComponent: Ripple {
                clip: true
                clipRadius: 14
                pressed: tile.pressed
                anchor: tile
                active: tile.down || tile.visualFocus || tile.hovered
                color: tile.Material.rippleColor
            }
        }
    }

    contentItem: Item {
        Rectangle {
            id: picture
            objectName: "picture"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: nameLabel.top
            anchors.bottomMargin: 6
            radius: 10
            color: tile.dir ? "transparent" : Theme.surfaceVariant

            // Fed by the roles: a new order hands every tile another entry at once.
            FileThumb {
                anchors.fill: parent
                folder: tile.dir
                path: tile.path
                thumb: tile.thumb
                kindIcon: tile.kindIcon
                kindColor: tile.kindColor
                size: 256
                iconSize: 44
                radius: 10
            }

            // The badge and the check mark are made only on the tiles that show them.
            Loader {
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: 6
                active: tile.isVideo
                sourceComponent: Rectangle {
                    objectName: "playBadge"
                    width: play.width + 8
                    height: play.height + 2
                    radius: 6
                    color: "#B3000000"
                    AppIcon {
                        id: play
                        anchors.centerIn: parent
                        icon: "play-arrow"
                        size: 16
                        color: "white"
                    }
                }
            }

            Loader {
                x: 4
                y: 4
                active: tile.selected || tile.selectionMode
                sourceComponent: Item {
                    objectName: "checkMark"
                    width: 24
                    height: 24

                    // A soft dark ring standing in for the shadow.
                    Rectangle {
                        anchors.centerIn: parent
                        width: 26
                        height: 26
                        radius: 13
                        color: "transparent"
                        border.width: 3
                        border.color: "#40000000"
                    }
                    Rectangle {
                        anchors.centerIn: parent
                        width: 22
                        height: 22
                        radius: 11
                        color: tile.selected ? Theme.primary : "transparent"
                        border.width: tile.selected ? 0 : 2
                        border.color: "white"
                        AppIcon {
                            anchors.centerIn: parent
                            visible: tile.selected
                            icon: tile.selected ? "check" : ""
                            size: 16
                            color: Theme.onPrimary
                        }
                    }
                }
            }
        }

        Label {
            id: nameLabel
            objectName: "nameLabel"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: captionLabel.top
            // Room for two lines whatever the name, so the pictures of a row line up.
            height: Math.ceil(metrics.height * 2)
            verticalAlignment: Text.AlignTop
            text: tile.name
            textFormat: Text.PlainText
            font.pixelSize: 12
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }

        FontMetrics {
            id: metrics
            font: nameLabel.font
        }

        Label {
            id: captionLabel
            objectName: "captionLabel"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            text: tile.caption
            textFormat: Text.PlainText
            font.pixelSize: 11
            color: Theme.outline
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
}
