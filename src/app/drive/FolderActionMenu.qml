// The action menu of a folder page: rows of {act, text, icon, danger} with a 20-pixel icon
// 12 from the text, 48 high. `finished` tells the chosen act, or "" when dismissed.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Kiruno

Menu {
    id: menu
    // Wide enough for "Поделиться ссылкой" with its icon.
    width: 248
    // Its name for screen readers.
    title: "Действия"

    property var items: []
    property string chosen: ""
    // Where the keyboard was when the menu opened: it goes back there when the menu closes.
    property Item returnTo: null

    signal finished(string act)

    // Opens at (x, y) of parentItem with these items; opened from the keyboard, on its
    // first item, so the arrows and Enter go on from there.
    function show(parentItem, x, y, list, byKey) {
        menu.chosen = ""
        menu.items = list
        menu.returnTo = parentItem.Window.activeFocusItem
        menu.popup(parentItem, x, y)
        if (byKey)
            menu.currentIndex = 0
    }

    Instantiator {
        model: menu.items
        delegate: MenuItem {
            id: item
            required property var modelData
            readonly property color tint: item.modelData.danger ? "#D23A4B" : Theme.onSurface

            objectName: "menuItem_" + item.modelData.act
            text: item.modelData.text
            implicitHeight: 48
            Accessible.name: text
            contentItem: Row {
                spacing: 12
                leftPadding: 4
                AppIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    icon: item.modelData.icon
                    size: 20
                    color: item.tint
                }
                Label {
                    anchors.verticalCenter: parent.verticalCenter
                    text: item.text
                    color: item.tint
                }
            }
            onTriggered: menu.chosen = item.modelData.act
        }
        onObjectAdded: (index, object) => menu.insertItem(index, object)
        onObjectRemoved: (index, object) => menu.removeItem(object)
    }

    // Triggering an item and closing arrive in either order: report after both.
    onClosed: {
        if (menu.returnTo)
            menu.returnTo.forceActiveFocus()
        menu.returnTo = null
        Qt.callLater(() => menu.finished(menu.chosen))
    }
}
