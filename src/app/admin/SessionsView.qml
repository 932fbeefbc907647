// The devices tab: every signed-in device of every account; any but this one can be ended.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kiruno

Item {
    id: root
    objectName: "sessionsTab"

    readonly property Sessions controller: Sessions {}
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

                property string currentId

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
                Keys.onPressed: (event) => keys.handle(event)
                onCurrentIndexChanged: {
                    if (view.currentIndex >= 0)
                        view.currentId = root.controller.deviceSessions.idAt(view.currentIndex)
                }

                ListKeys {
                    id: keys
                    view: view
                    onMenuRequested: (index, item) => {
                        if (item.canRevoke) {
                            sessionMenu.sessionId = root.controller.deviceSessions.idAt(index)
                            sessionMenu.popup(item, item.width / 2, item.height / 2)
                        }
                    }
                }
                Connections {
                    target: root.controller.deviceSessions
                    function onModelReset() {
                        const row = root.controller.deviceSessions.rowOf(view.currentId)
                        if (row >= 0)
                            keys.place(row)
                        else
                            keys.ensureCurrent()
                    }
                }

                delegate: AdminSessionRow {
                    id: row
                    required property int index
                    required property string sessionId
                    required property bool current
                    required title
                    required subtitle
                    required web

                    width: view.width
                    canRevoke: !row.current
                    Keys.onPressed: (event) => keys.handle(event)
                    onClicked: view.currentIndex = row.index
                    onRevoke: root.controller.revokeSession(row.sessionId)

                    Rectangle {
                        visible: row.index < view.count - 1
                        anchors.bottom: parent.bottom
                        width: parent.width
                        height: 1
                        color: Theme.outlineVariant
                    }
                }
            }
        }
    }

    Menu {
        id: sessionMenu
        objectName: "sessionMenu"
        property string sessionId
        title: "Действия"
        focus: true

        MenuItem {
            text: "Отключить"
            Accessible.name: text
            onTriggered: root.controller.revokeSession(sessionMenu.sessionId)
        }
    }
}
