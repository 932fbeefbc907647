// "Мои устройства": every signed-in device of the user, pushed from the profile. A row other
// than this device's is disconnected with its button, Enter or Delete, without a question.
import QtQuick
import QtQuick.Controls
import Kiruno

ScreenFrame {
    id: root
    objectName: "mySessionsPage"

    readonly property MySessionsPage controller: MySessionsPage {}

    title: "Мои устройства"
    back: true
    readonly property Item focusTarget: body.focusTarget

    Component.onCompleted: root.controller.reload()
    onReload: root.controller.reload()

    LoadedBody {
        id: body
        objectName: "body"
        anchors.fill: parent
        focus: true
        loadState: root.controller.loadState
        onReload: root.controller.reload()
        list: Component {
            EntryList {
                id: view
                objectName: "sessionList"
                model: root.controller.items
                Accessible.name: root.title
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
                    divider: index > 0
                    onClicked: view.currentIndex = index
                    onRevokeRequested: (sessionId) => root.controller.startRevoke(sessionId)
                }
            }
        }
    }
}
