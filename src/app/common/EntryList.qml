// The list of a list screen, as every screen has it: one Tab stop whose rows take no focus of
// their own, the keys of ListKeys (the current row kept by key across reloads), pulled even
// when shorter than the screen, a scroll bar. Name it with Accessible.name. Keys the list does
// not use come out as unhandledKey, for the screen's own (Delete, Ctrl+C); rows hand their key
// presses to handleKey.
//     EntryList { id: view; model: …; Accessible.name: root.title
//                 onActivated: (index) => …; delegate: EntryRow { … } }
import QtQuick
import QtQuick.Controls
import Kiruno

ListView {
    id: view

    // Space, Shift with the arrows and Ctrl+A change a selection.
    property alias selectable: listKeys.selectable
    // The key of the current row.
    readonly property alias currentKey: listKeys.currentKey

    signal activated(int index)
    signal toggled(int index)
    signal allSelected
    signal menuRequested(int index, Item item)
    signal unhandledKey(var event)

    function handleKey(event) {
        listKeys.handle(event)
        if (!event.accepted)
            view.unhandledKey(event)
    }

    clip: true
    focus: true
    activeFocusOnTab: true
    keyNavigationEnabled: false
    flickableDirection: Flickable.VerticalFlick
    boundsBehavior: Flickable.DragAndOvershootBounds
    ScrollBar.vertical: ScrollBar {}
    Accessible.role: Accessible.List
    Keys.onPressed: (event) => view.handleKey(event)

    ListKeys {
        id: listKeys
        view: view
        onActivated: (index) => view.activated(index)
        onToggled: (index) => view.toggled(index)
        onAllSelected: view.allSelected()
        onMenuRequested: (index, item) => view.menuRequested(index, item)
    }
}
