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
            ListView {
                id: view
                objectName: "sessionsList"

                clip: true
                focus: true
                activeFocusOnTab: true
                keyNavigationEnabled: false
                flickableDirection: Flickable.VerticalFlick
                boundsBehavior: Flickable.DragAndOvershootBounds
                model: root.controller.deviceSessions
                ScrollBar.vertical: ScrollBar {}
                Accessible.role: Accessible.List
                Accessible.name: "Устройства"
                Keys.onPressed: (event) => {
                    keys.handle(event)
                    if (!event.accepted && event.key === Qt.Key_Delete && view.currentItem) {
                        view.currentItem.revoke()
                        event.accepted = true
                    }
                }

                ListKeys {
                    id: keys
                    view: view
                    // Enter, or a screen reader's activation, does what the row's button does.
                    onActivated: (index) => {
                        const tile = view.itemAtIndex(index)
                        if (tile)
                            tile.revoke()
                    }
                }

                delegate: SessionTile {
                    required property int index
                    width: view.width
                    showUser: true
                    divider: index > 0
                    Keys.onPressed: (event) => keys.handle(event)
                    onClicked: view.currentIndex = index
                    onRevokeRequested: (sessionId) => root.controller.startRevoke(sessionId)
                }
            }
        }
    }
}
