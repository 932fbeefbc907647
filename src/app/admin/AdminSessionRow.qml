// One device session as the devices tab lists it: the device, its address and last activity,
// and "Отключить" for every session but this program's own.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kiruno

ItemDelegate {
    id: row

    property string title
    property string subtitle
    // A browser: a computer; any other client: a phone.
    property bool web: false
    property bool canRevoke: false

    signal revoke

    implicitHeight: 64
    leftPadding: 16
    rightPadding: 8
    focusPolicy: Qt.NoFocus
    Accessible.role: Accessible.ListItem
    Accessible.name: row.title
    Accessible.description: row.subtitle
    Accessible.focusable: true

    FocusRing {
        shown: row.activeFocus
    }

    contentItem: RowLayout {
        spacing: 16
        AppIcon {
            icon: row.web ? "computer" : "smartphone"
            color: Theme.onSurface
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                objectName: "titleLabel"
                Layout.fillWidth: true
                text: row.title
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
        Button {
            objectName: "revokeButton"
            visible: row.canRevoke
            flat: true
            // Reached with the menu key on the row; not a Tab stop in every row.
            focusPolicy: Qt.NoFocus
            text: "Отключить"
            Accessible.name: text + ": " + row.title
            onClicked: row.revoke()
        }
    }
}
