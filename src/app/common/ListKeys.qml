// The keyboard of a list or grid, the same on every screen (ListCursor decides what a key
// does): a current item that the arrows, Home/End and Page Up/Down move and the view keeps in
// sight; Enter, Space, Shift with the arrows, Ctrl+A and the menu keys reported to the screen.
// Keys the list does not use go on to the screen. Put one inside the view and hand it the
// key presses of the view and of its delegates:
//     ListKeys { id: keys; view: list; onActivated: (index) => … }
//     Keys.onPressed: (event) => keys.handle(event)
// Delegates take no Tab stop of their own (focusPolicy: Qt.NoFocus): Tab enters the list
// once, at its current item; the view gives that item the focus, so a screen reader names it.
// A view over a keyed model (KeyedListModel: keyAt, rowOf) keeps its current item by key
// when the model is reset, so a reload leaves the keyboard where it was.
import QtQuick
import Kiruno

QtObject {
    id: keys

    required property Item view
    // Items per row; 1 for a list.
    property int columns: 1
    // Space, Shift with the arrows and Ctrl+A change a selection.
    property bool selectable: false
    // The item the Shift selection started from; -1 when none runs.
    property int anchorIndex: -1
    // The model whose keys name the current item: the view's own when it has keys.
    property var keyed: keys.view.model && typeof keys.view.model.keyAt === "function" ? keys.view.model : null
    // The current item's key, kept across resets.
    property string currentKey

    signal activated(int index)
    signal toggled(int index)
    // Shift with the arrows: the selection becomes the items from `from` to `to`.
    signal extended(int from, int to)
    signal allSelected
    // The item's menu, opened at the item.
    signal menuRequested(int index, Item item)

    function pageRows() {
        const item = keys.view.currentItem
        const rowHeight = keys.view.cellHeight ?? (item ? item.height : 0)
        return rowHeight > 0 ? Math.max(1, Math.floor(keys.view.height / rowHeight)) : 1
    }

    // Makes index the current item and scrolls it into sight.
    function place(index) {
        if (index < 0 || index >= keys.view.count)
            return
        keys.view.currentIndex = index
        keys.view.positionViewAtIndex(index, ListView.Contain)
    }

    // A current item as soon as there is one, so the first key already has something to act on.
    function ensureCurrent() {
        if (keys.view.count > 0 && keys.view.currentIndex < 0)
            keys.view.currentIndex = 0
    }

    function handle(event) {
        const command = ListCursor.command(event.key, event.modifiers)
        const current = keys.view.currentIndex
        switch (command) {
        case ListCursor.Move:
        case ListCursor.Extend: {
            const next = ListCursor.target(event.key, current, keys.view.count, keys.columns, keys.pageRows())
            if (next < 0)
                return
            if (command === ListCursor.Extend && keys.selectable) {
                if (keys.anchorIndex < 0)
                    keys.anchorIndex = Math.max(current, 0)
                keys.place(next)
                keys.extended(keys.anchorIndex, next)
            } else {
                keys.anchorIndex = -1
                keys.place(next)
            }
            event.accepted = true
            return
        }
        case ListCursor.Open:
            if (current < 0)
                return
            keys.activated(current)
            event.accepted = true
            return
        case ListCursor.Toggle:
            if (current < 0 || !keys.selectable)
                return
            keys.anchorIndex = -1
            keys.toggled(current)
            event.accepted = true
            return
        case ListCursor.Menu:
            if (current < 0 || !keys.view.currentItem)
                return
            keys.place(current)
            keys.menuRequested(current, keys.view.currentItem)
            event.accepted = true
            return
        case ListCursor.SelectAll:
            if (!keys.selectable)
                return
            keys.allSelected()
            event.accepted = true
            return
        default:
            return
        }
    }

    // The current item's key again, or the first item when it is gone.
    function restoreCurrent() {
        const row = keys.keyed ? keys.keyed.rowOf(keys.currentKey) : -1
        if (row >= 0)
            keys.place(row)
        else
            keys.ensureCurrent()
    }

    readonly property Connections counting: Connections {
        target: keys.view
        function onCountChanged() { keys.ensureCurrent() }
        function onCurrentIndexChanged() {
            if (keys.keyed && keys.view.currentIndex >= 0)
                keys.currentKey = keys.keyed.keyAt(keys.view.currentIndex)
        }
    }
    readonly property Connections resets: Connections {
        target: keys.keyed
        ignoreUnknownSignals: true
        function onModelReset() { keys.restoreCurrent() }
    }
    Component.onCompleted: keys.ensureCurrent()
}
