// One signed-in device: computer or phone icon, the device name (after the login when
// `showUser`), its address and last activity, and "Отключить" unless it is the session in use.
// Feed it a session map (DeviceSessionList's "session" role) and handle revokeRequested.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Kiruno

EntryRow {
    id: tile

    // {id, username, device, client, ip, lastSeen, current}
    required property var session
    // Prefix the title with the account's login (lists of everybody's sessions).
    property bool showUser: false
    // "Отключить" is offered; never for the session in use.
    property bool revocable: tile.session.current !== true

    signal revokeRequested(string sessionId)

    function revoke() {
        if (tile.revocable)
            tile.revokeRequested(tile.session.id)
    }

    title: SessionRow.title(tile.session, tile.showUser)
    subtitle: SessionRow.subtitle(tile.session)
    iconName: SessionRow.icon(tile.session)
    iconSize: 28
    // A screen reader's activation does what the row's button does.
    Accessible.onPressAction: tile.revoke()

    trailing: [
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
    ]
}
