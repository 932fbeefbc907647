// The folder browser screen: the drive root in the first section, pushed for every folder
// opened. FolderPage decides everything shown here.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Kiruno

Page {
    id: root
    objectName: "folderPage"

    property string path: "/"
    property bool root: false
    // Read by whoever pushed the page when it closes; a folder page answers nothing.
    property var answer

    readonly property FolderPage controller: FolderPage {
        path: root.path
        root: root.root
    }

    // Named for screen readers, which hear it when the page itself holds the focus.
    title: root.controller.title
    // Where the keyboard focus goes when the page is shown: the grid or list.
    readonly property Item focusTarget: body.focusTarget

    // Keys that reach the page outside the grid or list (nothing under the keyboard focus).
    Keys.onPressed: (event) => event.accepted = root.controller.handleKey(event.key, event.modifiers, "")

    // F6: between the app bar and the folder's content. The drive's root leaves it to the
    // home shell, which moves between its navigation and the page.
    Shortcut {
        sequence: "F6"
        enabled: root.visible && !root.root
        onActivated: {
            if (body.activeFocus)
                header.firstControl().forceActiveFocus(Qt.TabFocusReason)
            else
                body.focusTarget.forceActiveFocus(Qt.TabFocusReason)
        }
    }

    // Ctrl+F: the search screen, wherever the keyboard is on the page. Only while the page
    // holds the keyboard: a covered page may still count as visible, and a second enabled
    // Ctrl+F would leave both unused.
    Shortcut {
        sequence: StandardKey.Find
        enabled: root.visible && root.activeFocus
        onActivated: root.controller.openSearch()
    }

    background: Rectangle {
        color: Theme.background
    }

    header: FolderAppBar {
        id: header
        objectName: "appBar"
        controller: root.controller
    }

    FolderBody {
        id: body
        objectName: "body"
        anchors.fill: parent
        focus: true
        controller: root.controller
        onAddRequested: root.made(addSheet).open()
        onContextMenuRequested: (scenePos, path) =>
            root.made(contextMenu).show(Overlay.overlay, scenePos.x, scenePos.y, root.controller.menuAt(path))
        onKeyMenuRequested: (scenePos, path) =>
            root.made(contextMenu).show(Overlay.overlay, scenePos.x, scenePos.y, root.controller.menuAt(path), true)
        onRowMenuRequested: (button, path) => {
            const menu = root.made(rowMenu)
            menu.path = path
            menu.show(button, 0, button.height, root.controller.entryMenu(path))
        }
    }

    RoundButton {
        id: addButton
        objectName: "addButton"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        width: 56
        height: 56
        visible: !root.controller.selectionMode
        icon.source: "qrc:/qt/qml/Kiruno/assets/icons/add.svg"
        icon.color: Theme.onPrimary
        // Drawn without Material's elevation shader, which the software renderer cannot show:
        // a flat disc over a soft rim that still lifts it off the page.
        background: Item {
            Rectangle {
                anchors.fill: parent
                anchors.topMargin: 2
                anchors.bottomMargin: -2
                radius: width / 2
                color: "#40000000"
            }
            Rectangle {
                anchors.fill: parent
                radius: width / 2
                color: addButton.down ? Qt.darker(Theme.primary, 1.15)
                                      : addButton.hovered ? Qt.lighter(Theme.primary, 1.08) : Theme.primary
            }
        }
        ToolTip.visible: hovered
        ToolTip.text: "Добавить"
        Accessible.name: "Добавить"
        onClicked: root.made(addSheet).open()
    }

    DropArea {
        objectName: "dropArea"
        anchors.fill: parent
        onEntered: (drag) => drag.accepted = root.controller.canDrop(drag.urls)
        onDropped: (drop) => {
            root.controller.drop(drop.urls)
            drop.acceptProposedAction()
        }
    }

    // The menus and the add sheet are made when first asked for: a page shown for long
    // would otherwise hold their items and shadows all the while, mostly never opened.
    function made(loader) {
        loader.active = true
        return loader.item
    }

    Loader {
        id: contextMenu
        active: false
        sourceComponent: FolderActionMenu {
            objectName: "contextMenu"
            onFinished: (act) => root.controller.menuClosed(act)
        }
    }

    Loader {
        id: rowMenu
        active: false
        sourceComponent: FolderActionMenu {
            id: menu
            objectName: "rowMenu"
            property string path
            onFinished: (act) => root.controller.act(act, [menu.path])
        }
    }

    Loader {
        id: addSheet
        active: false
        sourceComponent: AddSheet {
            objectName: "addSheet"
            parent: Overlay.overlay
            onChosen: (answer) => root.controller.addMenuClosed(answer)
        }
    }
}
