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
    // The menu key on the entry under the keyboard: its context menu at scenePos.
    signal keyMenuRequested(point scenePos, string path)
    // The "Действия" button of a row.
    signal rowMenuRequested(Item button, string path)

    // Where the keyboard focus goes on this body: the grid or list (its current item), or
    // the button of the empty or failed state.
    readonly property Item focusTarget: loader

    // The entry under the keyboard: kept by path, so a reload, a new order or the other view
    // finds it again; by row when it is gone (the item after a deleted one).
    property string currentPath
    property int currentRow: 0

    // A view notes its current entry only once it has found the remembered one again (after
    // it is made, after each reset), not the first entry it starts on meanwhile.
    function noteCurrent(view) {
        if (!view.settled || view.currentIndex < 0)
            return
        body.currentRow = view.currentIndex
        body.currentPath = body.controller.model.pathAt(view.currentIndex)
    }

    function restoreCurrent(view, keys) {
        const row = body.controller.model.rowOf(body.currentPath)
        const target = row >= 0 ? row : Math.min(body.currentRow, view.count - 1)
        view.settled = true
        if (target >= 0)
            keys.place(target)
        else
            keys.ensureCurrent()
        body.noteCurrent(view)
    }

    // The list's own keys first, then the page's on the current entry (Delete, F2, …).
    function viewKey(event, keys, view) {
        keys.handle(event)
        if (!event.accepted)
            event.accepted = body.controller.handleKey(event.key, event.modifiers,
                                                       view.currentItem ? view.currentItem.path : "")
    }

    // The context menu of the item under the keyboard, opened over its middle.
    function menuAtItem(item) {
        const at = item.mapToItem(null, item.width / 2, item.height / 2)
        body.keyMenuRequested(Qt.point(at.x, at.y), item.path)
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
                        focus: true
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

            property bool settled: false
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
            activeFocusOnTab: true
            keyNavigationEnabled: false
            flickableDirection: Flickable.VerticalFlick
            boundsBehavior: Flickable.DragAndOvershootBounds
            model: body.controller.model
            ScrollBar.vertical: ScrollBar {}
            Accessible.role: Accessible.List
            Accessible.name: body.controller.title
            Keys.onPressed: (event) => body.viewKey(event, keys, view)
            onCurrentIndexChanged: body.noteCurrent(view)
            Component.onCompleted: body.restoreCurrent(view, keys)

            ListKeys {
                id: keys
                view: view
                columns: view.columns
                selectable: true
                onActivated: (index) => body.controller.open(body.controller.model.pathAt(index))
                onToggled: (index) => body.controller.toggle(body.controller.model.pathAt(index))
                onExtended: (from, to) => body.controller.selectRows(from, to)
                onAllSelected: body.controller.selectAll()
                onMenuRequested: (index, item) => body.menuAtItem(item)
            }
            Connections {
                target: body.controller.model
                function onModelAboutToBeReset() { view.settled = false }
                function onModelReset() { Qt.callLater(body.restoreCurrent, view, keys) }
                // A new order: the same rows moved, the delegates kept.
                function onLayoutAboutToBeChanged() { view.settled = false }
                function onLayoutChanged() { Qt.callLater(body.restoreCurrent, view, keys) }
            }

            delegate: GridTile {
                width: view.cellWidth - view.gap
                height: view.cellHeight - view.gap
                selectionMode: body.controller.selectionMode
                Keys.onPressed: (event) => keys.handle(event)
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
            property bool settled: false
            width: body.width
            height: body.height
            clip: true
            focus: true
            activeFocusOnTab: true
            keyNavigationEnabled: false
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
            Keys.onPressed: (event) => body.viewKey(event, keys, view)
            onCurrentIndexChanged: body.noteCurrent(view)
            Component.onCompleted: body.restoreCurrent(view, keys)

            ListKeys {
                id: keys
                view: view
                selectable: true
                onActivated: (index) => body.controller.open(body.controller.model.pathAt(index))
                onToggled: (index) => body.controller.toggle(body.controller.model.pathAt(index))
                onExtended: (from, to) => body.controller.selectRows(from, to)
                onAllSelected: body.controller.selectAll()
                onMenuRequested: (index, item) => body.menuAtItem(item)
            }
            Connections {
                target: body.controller.model
                function onModelAboutToBeReset() { view.settled = false }
                function onModelReset() { Qt.callLater(body.restoreCurrent, view, keys) }
                // A new order: the same rows moved, the delegates kept.
                function onLayoutAboutToBeChanged() { view.settled = false }
                function onLayoutChanged() { Qt.callLater(body.restoreCurrent, view, keys) }
            }

            delegate: FolderRow {
                width: view.width
                selectionMode: body.controller.selectionMode
                Keys.onPressed: (event) => keys.handle(event)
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
