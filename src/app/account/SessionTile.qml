// One signed-in device: computer or phone icon, the device name (after the login when
// `showUser`), its address and last activity, and "Отключить" unless it is the session in use.
// Feed it a session map (DeviceSessionList's "session" role) and handle revokeRequested.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kiruno

Item {
    id: tile

    // {id, username, device, client, ip, lastSeen, current}
    required property var session
    // Prefix the title with the account's login (lists of everybody's sessions).
    property bool showUser: false
    // "Отключить" is offered; never for the session in use.
    property bool revocable: tile.session.current !== true
    // A 1 px line above the row, between rows of a list.
    property bool divider: false

    readonly property string title: SessionRow.title(tile.session, tile.showUser)
    readonly property string subtitle: SessionRow.subtitle(tile.session)

    signal revokeRequested(string sessionId)

    function revoke() {
        if (tile.revocable)
            tile.revokeRequested(tile.session.id)
    }

    implicitHeight: 72 + line.height
    Accessible.role: Accessible.ListItem
    Accessible.name: tile.title
    Accessible.description: tile.subtitle
    Accessible.focusable: true
    // A screen reader's activation does what the row's button does.
    Accessible.onPressAction: tile.revoke()

    FocusRing {
        shown: tile.activeFocus
    }

    Rectangle {
        id: line
        anchors.top: parent.top
        width: parent.width
        height: tile.divider ? 1 : 0
        color: Theme.outlineVariant
    }

    RowLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: line.bottom
        anchors.bottom: parent.bottom
        anchors.leftMargin: 16
        anchors.rightMargin: 8
        spacing: 16

        AppIcon {
            objectName: "deviceIcon"
            Layout.alignment: Qt.AlignVCenter
            icon: SessionRow.icon(tile.session)
            size: 28
            color: Theme.onSurface
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 2

            Label {
                objectName: "titleLabel"
                Layout.fillWidth: true
                text: tile.title
                textFormat: Text.PlainText
                font.pixelSize: 16
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Label {
                objectName: "subtitleLabel"
                Layout.fillWidth: true
                text: tile.subtitle
                textFormat: Text.PlainText
                font.pixelSize: 14
                color: Theme.outline
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
        Button {
            objectName: "revokeButton"
            // Enter or Delete on the row does the same; not a Tab stop in every row.
            focusPolicy: Qt.NoFocus
            visible: tile.revocable
            flat: true
            text: "Отключить"
            font.capitalization: Font.MixedCase
            Material.foreground: Theme.primary
            Accessible.name: text
            onClicked: tile.revoke()
        }
    }
}
