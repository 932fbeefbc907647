// "Мои устройства": every signed-in device of the user, pushed from the profile. A row other
// than this device's is disconnected with its button, Enter or Delete, without a question.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kiruno

Page {
    id: root
    objectName: "mySessionsPage"

    readonly property MySessionsPage controller: MySessionsPage {}

    title: "Мои устройства"
    readonly property Item focusTarget: body.focusTarget

    Component.onCompleted: root.controller.reload()

    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_F5) {
            root.controller.reload()
            event.accepted = true
        }
    }

    background: Rectangle {
        color: Theme.background
    }

    header: ToolBar {
        objectName: "appBar"
        Material.background: Theme.background
        Material.foreground: Theme.onSurface
        Material.elevation: 0

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 4
            anchors.rightMargin: 8
            spacing: 4

            ToolButton {
                objectName: "backButton"
                icon.source: "qrc:/qt/qml/Kiruno/assets/icons/arrow-back.svg"
                ToolTip.visible: hovered
                ToolTip.text: "Назад"
                Accessible.name: "Назад"
                onClicked: Navigator.pop()
            }
            Label {
                objectName: "title"
                Layout.fillWidth: true
                Layout.leftMargin: 8
                text: root.title
                font.pixelSize: 22
                elide: Text.ElideRight
            }
        }
    }

    LoadedBody {
        id: body
        objectName: "body"
        anchors.fill: parent
        focus: true
        loadState: root.controller.loadState
        onReload: root.controller.reload()
        list: Component {
            ListView {
                id: view
                objectName: "sessionList"

                // The session under the keyboard, kept by id across reloads.
                property string currentId

                clip: true
                focus: true
                activeFocusOnTab: true
                keyNavigationEnabled: false
                flickableDirection: Flickable.VerticalFlick
                boundsBehavior: Flickable.DragAndOvershootBounds
                model: root.controller.items
                ScrollBar.vertical: ScrollBar {}
                Accessible.role: Accessible.List
                Accessible.name: root.title
                Keys.onPressed: (event) => {
                    keys.handle(event)
                    if (!event.accepted && event.key === Qt.Key_Delete && view.currentItem) {
                        view.currentItem.revoke()
                        event.accepted = true
                    }
                }
                onCurrentIndexChanged: {
                    if (view.currentIndex >= 0)
                        view.currentId = root.controller.items.idAt(view.currentIndex)
                }

                ListKeys {
                    id: keys
                    view: view
                    onActivated: (index) => {
                        const tile = view.itemAtIndex(index)
                        if (tile)
                            tile.revoke()
                    }
                }
                Connections {
                    target: root.controller.items
                    function onModelReset() {
                        const row = root.controller.items.rowOf(view.currentId)
                        if (row >= 0)
                            keys.place(row)
                        else
                            keys.ensureCurrent()
                    }
                }

                delegate: SessionTile {
                    required property int index
                    width: view.width
                    divider: index > 0
                    onRevokeRequested: (sessionId) => root.controller.startRevoke(sessionId)

                    MouseArea {
                        anchors.fill: parent
                        z: -1
                        onClicked: view.currentIndex = parent.index
                    }
                }
            }
        }
    }
}
