// The trash: what the user deleted, where it came from and when it vanishes by itself.
// A row restores itself; a long press, Space or Enter selects rows to restore or purge together.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Kiruno

ScreenFrame {
    id: root
    objectName: "trashPage"

    readonly property TrashPage controller: TrashPage {}

    title: root.controller.title
    readonly property Item focusTarget: body.focusTarget

    Component.onCompleted: root.controller.reload()
    onReload: root.controller.reload()

    // Keys the list leaves to the page: Escape ends the selection, Delete purges it.
    onKeyPressed: (event) => {
        if (!root.controller.selectionMode
                || (event.modifiers & (Qt.ControlModifier | Qt.AltModifier | Qt.ShiftModifier)))
            return
        if (event.key === Qt.Key_Escape) {
            root.controller.clearSelection()
            event.accepted = true
        } else if (event.key === Qt.Key_Delete) {
            root.controller.purgeSelected()
            event.accepted = true
        }
    }

    component BarButton: ToolButton {
        property string tip
        ToolTip.visible: hovered
        ToolTip.text: tip
        Accessible.name: tip
    }

    barColor: root.controller.selectionMode ? Theme.primaryContainer : Theme.background
    leading: [
        BarButton {
            objectName: "clearSelectionButton"
            visible: root.controller.selectionMode
            icon.source: "qrc:/qt/qml/Kiruno/assets/icons/close.svg"
            tip: "Снять выделение"
            onClicked: root.controller.clearSelection()
        }
    ]
    actions: [
        Button {
            objectName: "emptyButton"
            visible: !root.controller.selectionMode && root.controller.canEmpty
            flat: true
            text: "Очистить"
            icon.source: "qrc:/qt/qml/Kiruno/assets/icons/delete-sweep.svg"
            font.capitalization: Font.MixedCase
            Material.foreground: Theme.primary
            Accessible.name: text
            onClicked: root.controller.emptyTrash()
        },
        BarButton {
            objectName: "restoreSelectedButton"
            visible: root.controller.selectionMode
            icon.source: "qrc:/qt/qml/Kiruno/assets/icons/restore.svg"
            tip: "Восстановить"
            onClicked: root.controller.restoreSelected()
        },
        BarButton {
            objectName: "purgeSelectedButton"
            visible: root.controller.selectionMode
            icon.source: "qrc:/qt/qml/Kiruno/assets/icons/delete-forever.svg"
            tip: "Удалить навсегда"
            onClicked: root.controller.purgeSelected()
        }
    ]

    LoadedBody {
        id: body
        objectName: "body"
        anchors.fill: parent
        focus: true
        loadState: root.controller.loadState
        emptyIcon: "trash"
        emptyTitle: "Корзина пуста"
        emptyMessage: "Удалённые файлы хранятся здесь, пока их не удалят навсегда."
        onReload: root.controller.reload()
        list: Component {
            EntryList {
                id: view
                objectName: "trashList"
                model: root.controller.items
                Accessible.name: root.title
                selectable: true
                onActivated: (index) => root.controller.toggle(root.controller.items.keyAt(index))
                onToggled: (index) => root.controller.toggle(root.controller.items.keyAt(index))
                onAllSelected: root.controller.selectAll()
                onMenuRequested: (index, item) => {
                    itemMenu.itemId = root.controller.items.keyAt(index)
                    itemMenu.popup(item, item.width / 2, item.height / 2)
                }

                delegate: EntryRow {
                    id: row
                    required property int index
                    required property string itemId
                    required property string name
                    required subtitle
                    required entry
                    required selected

                    width: view.width
                    title: row.name
                    subtitleLines: 2
                    subtitleWraps: true
                    selectable: true
                    selectionMode: root.controller.selectionMode
                    Keys.onPressed: (event) => view.handleKey(event)
                    onClicked: {
                        view.currentIndex = row.index
                        if (root.controller.selectionMode)
                            root.controller.toggle(row.itemId)
                    }
                    onPressAndHold: {
                        view.currentIndex = row.index
                        root.controller.toggle(row.itemId)
                    }
                    onToggled: root.controller.toggle(row.itemId)
                    trailing: [
                        ToolButton {
                            objectName: "restoreButton"
                            // Reached with the menu key on the row; not a Tab stop in every row.
                            focusPolicy: Qt.NoFocus
                            icon.source: "qrc:/qt/qml/Kiruno/assets/icons/restore.svg"
                            ToolTip.visible: hovered
                            ToolTip.text: "Восстановить"
                            Accessible.name: "Восстановить"
                            onClicked: root.controller.restoreOne(row.itemId)
                        }
                    ]
                }
            }
        }
    }

    // The menu key on a row: its two acts.
    Menu {
        id: itemMenu
        objectName: "itemMenu"
        property string itemId
        title: "Действия"
        focus: true

        MenuItem {
            text: "Восстановить"
            Accessible.name: text
            onTriggered: root.controller.restoreOne(itemMenu.itemId)
        }
        MenuItem {
            text: "Удалить навсегда"
            Accessible.name: text
            onTriggered: root.controller.purgeOne(itemMenu.itemId)
        }
    }
}
