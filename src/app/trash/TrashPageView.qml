// The trash: what the user deleted, where it came from and when it vanishes by itself.
// A row restores itself; a long press, Space or Enter selects rows to restore or purge together.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kiruno

Page {
    id: root
    objectName: "trashPage"

    readonly property TrashPage controller: TrashPage {}

    title: root.controller.title
    readonly property Item focusTarget: body.focusTarget

    Component.onCompleted: root.controller.reload()

    // Keys the list leaves to the page: Escape ends the selection, Delete purges it, F5 reloads.
    function pageKey(event) {
        if (event.modifiers & (Qt.ControlModifier | Qt.AltModifier | Qt.ShiftModifier))
            return
        if (event.key === Qt.Key_Escape && root.controller.selectionMode) {
            root.controller.clearSelection()
            event.accepted = true
        } else if (event.key === Qt.Key_Delete && root.controller.selectionMode) {
            root.controller.purgeSelected()
            event.accepted = true
        } else if (event.key === Qt.Key_F5) {
            root.controller.reload()
            event.accepted = true
        }
    }
    Keys.onPressed: (event) => root.pageKey(event)

    background: Rectangle {
        color: Theme.background
    }

    component BarButton: ToolButton {
        property string tip
        ToolTip.visible: hovered
        ToolTip.text: tip
        Accessible.name: tip
    }

    header: ToolBar {
        objectName: "appBar"
        Material.background: root.controller.selectionMode ? Theme.primaryContainer : Theme.background
        Material.foreground: Theme.onSurface
        Material.elevation: 0

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 4
            anchors.rightMargin: 4
            spacing: 0

            BarButton {
                objectName: "clearSelectionButton"
                visible: root.controller.selectionMode
                icon.source: "qrc:/qt/qml/Kiruno/assets/icons/close.svg"
                tip: "Снять выделение"
                onClicked: root.controller.clearSelection()
            }
            Label {
                objectName: "title"
                Layout.fillWidth: true
                Layout.leftMargin: 12
                text: root.title
                font.pixelSize: 22
                elide: Text.ElideRight
            }
            Button {
                id: emptyButton
                objectName: "emptyButton"
                visible: !root.controller.selectionMode && root.controller.canEmpty
                flat: true
                text: "Очистить"
                icon.source: "qrc:/qt/qml/Kiruno/assets/icons/delete-sweep.svg"
                font.capitalization: Font.MixedCase
                Material.foreground: Theme.primary
                Accessible.name: text
                onClicked: root.controller.emptyTrash()
            }
            BarButton {
                objectName: "restoreSelectedButton"
                visible: root.controller.selectionMode
                icon.source: "qrc:/qt/qml/Kiruno/assets/icons/restore.svg"
                tip: "Восстановить"
                onClicked: root.controller.restoreSelected()
            }
            BarButton {
                objectName: "purgeSelectedButton"
                visible: root.controller.selectionMode
                icon.source: "qrc:/qt/qml/Kiruno/assets/icons/delete-forever.svg"
                tip: "Удалить навсегда"
                onClicked: root.controller.purgeSelected()
            }
        }
    }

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
            ListView {
                id: view
                objectName: "trashList"

                // The item under the keyboard, kept by id across reloads.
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
                Keys.onPressed: (event) => keys.handle(event)
                onCurrentIndexChanged: {
                    if (view.currentIndex >= 0)
                        view.currentId = root.controller.items.idAt(view.currentIndex)
                }

                ListKeys {
                    id: keys
                    view: view
                    selectable: true
                    onActivated: (index) => root.controller.toggle(root.controller.items.idAt(index))
                    onToggled: (index) => root.controller.toggle(root.controller.items.idAt(index))
                    onAllSelected: root.controller.selectAll()
                    onMenuRequested: (index, item) => {
                        itemMenu.itemId = root.controller.items.idAt(index)
                        itemMenu.popup(item, item.width / 2, item.height / 2)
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

                delegate: ItemDelegate {
                    id: row
                    required property int index
                    required property string itemId
                    required property string name
                    required property string subtitle
                    required property var entry
                    required property bool selected

                    width: view.width
                    implicitHeight: 72
                    leftPadding: 16
                    rightPadding: 8
                    highlighted: row.selected
                    focusPolicy: Qt.NoFocus
                    Accessible.role: Accessible.ListItem
                    Accessible.name: row.name
                    Accessible.description: row.subtitle
                    Accessible.focusable: true
                    Accessible.selectable: true
                    Accessible.selected: row.selected
                    Keys.onPressed: (event) => keys.handle(event)
                    onClicked: {
                        view.currentIndex = row.index
                        if (root.controller.selectionMode)
                            root.controller.toggle(row.itemId)
                    }
                    onPressAndHold: {
                        view.currentIndex = row.index
                        root.controller.toggle(row.itemId)
                    }

                    FocusRing {
                        shown: row.activeFocus
                    }

                    background: Rectangle {
                        color: row.selected ? Theme.primaryContainer : (row.hovered ? Theme.surfaceVariant : "transparent")
                    }

                    contentItem: RowLayout {
                        spacing: 16

                        Item {
                            Layout.preferredWidth: 32
                            Layout.preferredHeight: 32
                            AppIcon {
                                anchors.centerIn: parent
                                visible: row.entry.dir === true
                                icon: "folder"
                                size: 32
                                color: Theme.primary
                            }
                            TypeIcon {
                                anchors.centerIn: parent
                                visible: row.entry.dir !== true
                                entry: row.entry
                                size: 32
                            }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Label {
                                objectName: "nameLabel"
                                Layout.fillWidth: true
                                text: row.name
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
                                wrapMode: Text.Wrap
                                elide: Text.ElideRight
                                maximumLineCount: 2
                            }
                        }
                        ToolButton {
                            objectName: "restoreButton"
                            // Reached with the menu key on the row; not a Tab stop in every row.
                            focusPolicy: Qt.NoFocus
                            visible: !root.controller.selectionMode
                            icon.source: "qrc:/qt/qml/Kiruno/assets/icons/restore.svg"
                            ToolTip.visible: hovered
                            ToolTip.text: "Восстановить"
                            Accessible.name: "Восстановить"
                            onClicked: root.controller.restoreOne(row.itemId)
                        }
                        CheckBox {
                            objectName: "checkBox"
                            focusPolicy: Qt.NoFocus
                            visible: root.controller.selectionMode
                            checked: row.selected
                            Accessible.name: row.name
                            onToggled: {
                                root.controller.toggle(row.itemId)
                                // The page decides; the box keeps following it.
                                checked = Qt.binding(() => row.selected)
                            }
                        }
                    }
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
