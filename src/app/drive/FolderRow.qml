// One entry of the folder list: thumbnail, name, size and date, and the row's action menu
// (or a check box in selection mode). Fed by the roles of FolderEntryList.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kiruno

ItemDelegate {
    id: row

    required property int index
    required property string name
    required property string path
    required property bool dir
    required property bool thumb
    required property string kindIcon
    required property color kindColor
    required property string subtitle
    required property bool selected
    property bool selectionMode: false

    signal tapped
    signal longPressed
    signal toggled
    // scenePos: where the secondary click happened, in window coordinates.
    signal secondaryTapped(point scenePos)
    // The "Действия" button: its menu is shown under the button.
    signal menuRequested(Item button)

    implicitHeight: 64
    leftPadding: 16
    rightPadding: 8
    highlighted: row.selected
    // One Tab stop for the whole list (the view's); the view hands focus to its current item.
    focusPolicy: Qt.NoFocus
    Accessible.role: Accessible.ListItem
    Accessible.name: row.name
    Accessible.focusable: true
    Accessible.selectable: true
    Accessible.selected: row.selected

    onClicked: row.tapped()
    onPressAndHold: row.longPressed()

    // Takes the right button for itself: the delegate would count it as a click too.
    MouseArea {
        id: rightClicks
        anchors.fill: parent
        acceptedButtons: Qt.RightButton
        onClicked: (mouse) => row.secondaryTapped(rightClicks.mapToItem(null, mouse.x, mouse.y))
    }

    FocusRing {
        objectName: "focusRing"
        shown: row.activeFocus
    }

    background: Rectangle {
        objectName: "rowBackground"
        color: row.selected ? Theme.primaryContainer : (row.hovered ? Theme.surfaceVariant : "transparent")
    }

    contentItem: RowLayout {
        spacing: 16

        FileThumb {
            Layout.preferredWidth: 48
            Layout.preferredHeight: 48
            folder: row.dir
            path: row.path
            thumb: row.thumb
            kindIcon: row.kindIcon
            kindColor: row.kindColor
            size: 128
            iconSize: 32
            radius: 8
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                objectName: "nameLabel"
                Layout.fillWidth: true
                text: row.name
                textFormat: Text.PlainText
                font.pixelSize: 16
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Label {
                objectName: "subtitleLabel"
                Layout.fillWidth: true
                text: row.subtitle
                textFormat: Text.PlainText
                font.pixelSize: 14
                color: Theme.outline
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }

        ToolButton {
            id: actions
            objectName: "actionsButton"
            // Reached with the menu key on the row; not a Tab stop in every row.
            focusPolicy: Qt.NoFocus
            visible: !row.selectionMode
            icon.source: "qrc:/qt/qml/Kiruno/assets/icons/more-vert.svg"
            ToolTip.visible: hovered
            ToolTip.text: "Действия"
            Accessible.name: "Действия"
            onClicked: row.menuRequested(actions)
        }

        CheckBox {
            objectName: "checkBox"
            // Space on the row toggles it.
            focusPolicy: Qt.NoFocus
            visible: row.selectionMode
            checked: row.selected
            Accessible.name: row.name
            onToggled: {
                row.toggled()
                // The page decides; the box keeps following it.
                checked = Qt.binding(() => row.selected)
            }
        }
    }
}
