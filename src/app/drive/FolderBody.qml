// The body of a folder page, in the state the page names: a spinner, the load error, the
// empty folder, the grid of tiles or the list of rows. Every state can be pulled down to
// reload, with a finger or a mouse.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Kiruno

Item {
    id: body

    required property FolderPage controller

    signal addRequested
    // A secondary click on an entry, at scenePos in window coordinates.
    signal contextMenuRequested(point scenePos, string path)
    // The "Действия" button of a row.
    signal rowMenuRequested(Item button, string path)

    // What the keyboard does inside the grid or list: the page decides.
    function handleKey(event, currentItem) {
        event.accepted = body.controller.handleKey(event.key, event.modifiers, currentItem ? currentItem.path : "")
    }

    Loader {
        id: loader
        objectName: "bodyLoader"
        // No size of its own: each state places itself (the grid keeps an outer margin).
        focus: true
        // Indexed by LoadState.Status: Loading, Failed, Empty, Ready.
        sourceComponent: [spinner, failure, empty, body.controller.grid ? grid : list][body.controller.loadState.status]
    }

    PullRefresh {
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        flickable: loader.item
        onRefresh: body.controller.load()
    }

    Component {
        id: spinner
        Flickable {
            objectName: "spinnerBody"
            width: body.width
            height: body.height
            contentWidth: width
            contentHeight: height
            flickableDirection: Flickable.VerticalFlick
            boundsBehavior: Flickable.DragAndOvershootBounds

            BusyIndicator {
                objectName: "spinner"
                anchors.centerIn: parent
                running: true
            }
        }
    }

    Component {
        id: failure
        Flickable {
            id: flick
            objectName: "errorBody"
            width: body.width
            height: body.height
            contentWidth: width
            contentHeight: 420
            flickableDirection: Flickable.VerticalFlick
            boundsBehavior: Flickable.DragAndOvershootBounds

            ErrorView {
                objectName: "errorView"
                width: flick.width
                height: 420
                interactive: false
                message: body.controller.loadState.error
                onRetry: body.controller.load()
            }
        }
    }

    Component {
        id: empty
        Flickable {
            id: flick
            objectName: "emptyBody"
            width: body.width
            height: body.height
            contentWidth: width
            contentHeight: 460
            flickableDirection: Flickable.VerticalFlick
            boundsBehavior: Flickable.DragAndOvershootBounds

            EmptyState {
                objectName: "emptyState"
                width: flick.width
                height: 460
                interactive: false
                icon: "open-folder"
                title: "Здесь пока пусто"
                message: "Загрузите файлы или создайте папку."
                action: Component {
                    FilledButton {
                        objectName: "emptyAddButton"
                        text: "Добавить"
                        icon.source: "qrc:/qt/qml/Kiruno/assets/icons/add.svg"
                        onClicked: body.addRequested()
                    }
                }
            }
        }
    }

    Component {
        id: grid
        GridView {
            id: view
            objectName: "folderGrid"

            readonly property real gap: 10
            readonly property int columns: Math.max(1, Math.ceil((width + gap) / (150 + gap)))

            // The outer margin; the last column's gap hangs over the right one.
            x: 12
            width: body.width - 24 + gap
            height: body.height
            topMargin: 8
            bottomMargin: 96
            cellWidth: Math.floor(width / columns)
            cellHeight: (cellWidth - gap) / 0.74 + gap
            clip: true
            focus: true
            currentIndex: -1
            flickableDirection: Flickable.VerticalFlick
            boundsBehavior: Flickable.DragAndOvershootBounds
            model: body.controller.model
            ScrollBar.vertical: ScrollBar {}
            Accessible.role: Accessible.List
            Accessible.name: body.controller.title
            Keys.onPressed: (event) => body.handleKey(event, view.currentItem)
            highlightFollowsCurrentItem: true
            highlight: Rectangle {
                radius: 14
                color: "transparent"
                border.width: 2
                border.color: Theme.primary
                visible: view.activeFocus
            }

            delegate: GridTile {
                width: view.cellWidth - view.gap
                height: view.cellHeight - view.gap
                selectionMode: body.controller.selectionMode
                onTapped: {
                    view.currentIndex = index
                    view.forceActiveFocus()
                    body.controller.tap(path)
                }
                onLongPressed: body.controller.toggle(path)
                onSecondaryTapped: (scenePos) => body.contextMenuRequested(scenePos, path)
            }
        }
    }

    Component {
        id: list
        ListView {
            id: view
            objectName: "folderList"
            width: body.width
            height: body.height
            clip: true
            focus: true
            currentIndex: -1
            flickableDirection: Flickable.VerticalFlick
            boundsBehavior: Flickable.DragAndOvershootBounds
            model: body.controller.model
            footer: Item {
                width: 1
                height: 96
            }
            ScrollBar.vertical: ScrollBar {}
            Accessible.role: Accessible.List
            Accessible.name: body.controller.title
            Keys.onPressed: (event) => body.handleKey(event, view.currentItem)
            highlightFollowsCurrentItem: true
            highlight: Rectangle {
                color: "transparent"
                border.width: 2
                border.color: Theme.primary
                visible: view.activeFocus
            }

            delegate: FolderRow {
                width: view.width
                selectionMode: body.controller.selectionMode
                onTapped: {
                    view.currentIndex = index
                    view.forceActiveFocus()
                    body.controller.tap(path)
                }
                onLongPressed: body.controller.toggle(path)
                onToggled: body.controller.toggle(path)
                onSecondaryTapped: (scenePos) => body.contextMenuRequested(scenePos, path)
                onMenuRequested: (button) => body.rowMenuRequested(button, path)
            }
        }
    }
}
