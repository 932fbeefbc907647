// One row of a list of entries, links or sessions: what leads it (an entry's kind icon or
// thumbnail, or an icon of the set), a title, a grey subtitle, the row's trailing actions and,
// in selection mode, a check box in their place. Rows take no Tab stop of their own: the list
// is one, and ListKeys gives the current row the focus, so a screen reader names it.
//     EntryRow { title: …; subtitle: …; entry: …; trailing: [ToolButton { … }] }
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kiruno

ItemDelegate {
    id: row

    property string title
    property color titleColor: Theme.onSurface
    property string subtitle
    // Lines the subtitle may take, and whether a long line wraps onto the next.
    property int subtitleLines: 1
    property bool subtitleWraps: false
    // What leads the row: an entry map (a folder icon or the kind's icon; its thumbnail when
    // `thumbnail`), else the icon of the set named `iconName`, in `iconColor`.
    property var entry: null
    property bool thumbnail: false
    property string iconName
    property color iconColor: Theme.onSurface
    property real iconSize: 32
    // The height without the divider.
    property real rowHeight: 72
    // A 1 px line above the row, between rows of a list.
    property bool divider: false
    // Rows of a list that selects; in selection mode a check box replaces the trailing
    // actions, and toggled asks to change it.
    property bool selectable: false
    property bool selectionMode: false
    property bool selected: false
    // Buttons at the end of the row; give them `focusPolicy: Qt.NoFocus`.
    property alias trailing: trailingRow.data

    signal toggled

    implicitHeight: row.rowHeight + line.height
    topPadding: line.height
    leftPadding: 16
    rightPadding: 8
    highlighted: row.selected
    focusPolicy: Qt.NoFocus
    Accessible.role: Accessible.ListItem
    Accessible.name: row.title
    Accessible.description: row.subtitle
    Accessible.focusable: true
    Accessible.selectable: row.selectable
    Accessible.selected: row.selected

    FocusRing {
        shown: row.activeFocus
    }

    Rectangle {
        id: line
        anchors.top: parent.top
        width: parent.width
        height: row.divider ? 1 : 0
        color: Theme.outlineVariant
    }

    background: Rectangle {
        color: row.selected ? Theme.primaryContainer : (row.hovered ? Theme.surfaceVariant : "transparent")
    }

    contentItem: RowLayout {
        spacing: 16

        Item {
            objectName: "leading"
            Layout.preferredWidth: row.thumbnail ? 48 : row.iconSize
            Layout.preferredHeight: row.thumbnail ? 48 : row.iconSize
            Layout.alignment: Qt.AlignVCenter

            FileThumb {
                anchors.fill: parent
                visible: row.thumbnail && row.entry !== null
                entry: row.entry ?? ({})
                size: 128
                iconSize: row.iconSize
                radius: 8
            }
            AppIcon {
                objectName: "leadingIcon"
                anchors.centerIn: parent
                visible: !row.thumbnail && (row.entry === null || row.entry.dir === true)
                icon: row.entry === null ? row.iconName : "folder"
                size: row.iconSize
                color: row.entry === null ? row.iconColor : Theme.primary
            }
            TypeIcon {
                anchors.centerIn: parent
                visible: !row.thumbnail && row.entry !== null && row.entry.dir !== true
                entry: row.entry ?? ({})
                size: row.iconSize
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 2

            Label {
                objectName: "titleLabel"
                Layout.fillWidth: true
                text: row.title
                textFormat: Text.PlainText
                font.pixelSize: 16
                color: row.titleColor
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Label {
                objectName: "subtitleLabel"
                Layout.fillWidth: true
                visible: row.subtitle !== ""
                text: row.subtitle
                textFormat: Text.PlainText
                font.pixelSize: 14
                color: Theme.outline
                wrapMode: row.subtitleWraps ? Text.Wrap : Text.NoWrap
                elide: Text.ElideRight
                maximumLineCount: row.subtitleLines
            }
        }

        RowLayout {
            id: trailingRow
            objectName: "trailing"
            visible: !row.selectionMode
            spacing: 0
        }

        CheckBox {
            objectName: "checkBox"
            // Space on the row toggles it.
            focusPolicy: Qt.NoFocus
            visible: row.selectionMode
            checked: row.selected
            Accessible.name: row.title
            onToggled: {
                row.toggled()
                // The screen decides; the box keeps following it.
                checked = Qt.binding(() => row.selected)
            }
        }
    }
}
