// "Мои ссылки": every public link of the user, pushed from the profile. A row opens the folder
// of its item; its buttons copy the link or delete it (after a question).
// Keys on a row: Enter opens, Ctrl+C copies, Delete deletes, the menu key offers all three.
import QtQuick
import QtQuick.Controls
import Kiruno

ScreenFrame {
    id: root
    objectName: "sharesPage"

    readonly property SharesPage controller: SharesPage {}

    title: "Мои ссылки"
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
        emptyIcon: "link"
        emptyTitle: "Вы ещё ничем не поделились"
        emptyMessage: "Откройте меню файла или папки и выберите «Поделиться ссылкой»."
        onReload: root.controller.reload()
        list: Component {
            EntryList {
                id: view
                objectName: "shareList"
                model: root.controller.items
                Accessible.name: root.title
                onActivated: (index) => root.controller.open(root.controller.items.keyAt(index))
                onMenuRequested: (index, item) => {
                    linkMenu.linkId = root.controller.items.keyAt(index)
                    linkMenu.popup(item, item.width / 2, item.height / 2)
                }
                // Keys the list leaves: Delete deletes the link, Ctrl+C copies it.
                onUnhandledKey: (event) => {
                    if (!view.currentItem)
                        return
                    if (event.key === Qt.Key_Delete) {
                        root.controller.startRemove(view.currentKey)
                        event.accepted = true
                    } else if (event.matches(StandardKey.Copy)) {
                        root.controller.copy(view.currentKey)
                        event.accepted = true
                    }
                }

                delegate: EntryRow {
                    id: row
                    required property int index
                    required property string linkId
                    required property string name
                    required subtitle
                    required entry

                    objectName: "shareRow"
                    width: view.width
                    title: row.name
                    subtitleLines: 2
                    rowHeight: 88
                    divider: row.index > 0
                    Keys.onPressed: (event) => view.handleKey(event)
                    onClicked: {
                        view.currentIndex = row.index
                        root.controller.open(row.linkId)
                    }
                    trailing: [
                        ToolButton {
                            objectName: "copyButton"
                            // Ctrl+C on the row copies; not a Tab stop in every row.
                            focusPolicy: Qt.NoFocus
                            icon.source: "qrc:/qt/qml/Kiruno/assets/icons/content-copy.svg"
                            ToolTip.visible: hovered
                            ToolTip.text: "Копировать ссылку"
                            Accessible.name: "Копировать ссылку"
                            onClicked: root.controller.copy(row.linkId)
                        },
                        ToolButton {
                            objectName: "unlinkButton"
                            // Delete on the row deletes; not a Tab stop in every row.
                            focusPolicy: Qt.NoFocus
                            icon.source: "qrc:/qt/qml/Kiruno/assets/icons/link-off.svg"
                            ToolTip.visible: hovered
                            ToolTip.text: "Удалить ссылку"
                            Accessible.name: "Удалить ссылку"
                            onClicked: root.controller.startRemove(row.linkId)
                        }
                    ]
                }
            }
        }
    }
    // The menu key on a row.
    Menu {
        id: linkMenu
        objectName: "linkMenu"
        property string linkId
        title: "Действия"
        focus: true

        MenuItem {
            text: "Открыть папку"
            Accessible.name: text
            onTriggered: root.controller.open(linkMenu.linkId)
        }
        MenuItem {
            text: "Копировать ссылку"
            Accessible.name: text
            onTriggered: root.controller.copy(linkMenu.linkId)
        }
        MenuItem {
            text: "Удалить ссылку"
            Accessible.name: text
            onTriggered: root.controller.startRemove(linkMenu.linkId)
        }
    }
}
