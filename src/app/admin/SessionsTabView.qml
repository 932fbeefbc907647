// The devices tab: every signed-in device of every account; any but this one can be ended.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kiruno

Item {
    id: root
    objectName: "sessionsTab"

    readonly property SessionsTab controller: SessionsTab {}
    readonly property Item focusTarget: body.focusTarget

    Component.onCompleted: root.controller.reload()

    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_F5 && !(event.modifiers & (Qt.ControlModifier | Qt.AltModifier))) {
            root.controller.reload()
            event.accepted = true
        }
    }

    LoadedBody {
        id: body
        anchors.fill: parent
        focus: true
        loadState: root.controller.loadState
        onReload: root.controller.reload()
        list: Component {
            EntryList {
                id: view
                objectName: "sessionsList"
                model: root.controller.items
                Accessible.name: "Устройства"
                // Enter, or a screen reader's activation, does what the row's button does.
                onActivated: (index) => {
                    const tile = view.itemAtIndex(index)
                    if (tile)
                        tile.revoke()
                }
                onUnhandledKey: (event) => {
                    if (event.key === Qt.Key_Delete && view.currentItem) {
                        view.currentItem.revoke()
                        event.accepted = true
                    }
                }

                delegate: SessionTile {
                    required property int index
                    width: view.width
                    showUser: true
                    divider: index > 0
                    Keys.onPressed: (event) => view.handleKey(event)
                    onClicked: view.currentIndex = index
                    onRevokeRequested: (sessionId) => root.controller.startRevoke(sessionId)
                }
            }
        }
    }
}
