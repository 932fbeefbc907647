// The application window: the root switch between splash, connect screen and home shell,
// the navigator for pushed screens, and the message bar host.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Kiruno

ApplicationWindow {
    id: window

    // Screens pushed for Interaction that have not answered yet: [{ id, item }].
    property var waitingScreens: []
    // Where the keyboard focus was on each screen under the top one, given back when the
    // screen above it closes: one item per screen, the first screen's first.
    property var coveredFocus: []

    function popTop() {
        if (navigator.depth > 1)
            navigator.pop()
    }

    // The keyboard focus a screen wants when it is shown: its `focusTarget` when it names
    // one (a list, a field), else the screen itself.
    function focusScreen(screen) {
        if (!screen)
            return
        const target = screen.focusTarget ?? screen
        target.forceActiveFocus()
    }

    function searchField() {
        const screen = navigator.currentItem
        return screen ? (screen.searchField ?? null) : null
    }

    function push(url, properties) {
        window.coveredFocus.push(window.activeFocusItem)
        const item = navigator.push(url, properties)
        if (item)
            Qt.callLater(window.focusScreen, item)
        else
            window.coveredFocus.pop()
        return item
    }

    // After a pop: the focus goes back to where it was on the screen now on top (shown again
    // by then), or where that screen wants it when that control is gone.
    function restoreFocus() {
        let saved = null
        while (window.coveredFocus.length >= navigator.depth)
            saved = window.coveredFocus.pop()
        Qt.callLater(function () {
            if (saved && saved.visible && saved.enabled)
                saved.forceActiveFocus()
            else
                window.focusScreen(navigator.currentItem)
        })
    }

    // Answers every waiting screen that is no longer on the stack with its `answer`. Runs when
    // the depth changes, so a popped screen is read before StackView destroys it (after its
    // transition, or at once for the screens below the top when popping to the first).
    function answerLeftScreens(all) {
        const still = []
        for (const waiting of waitingScreens) {
            const item = waiting.item
            const onStack = !all && item
                    && navigator.find(function (candidate) { return candidate === item },
                                      StackView.DontLoad) !== null
            if (onStack)
                still.push(waiting)
            else
                Interaction.answer(waiting.id, item ? item.answer : undefined)
        }
        waitingScreens = still
    }

    // Shown by the program once the scene is ready.
    visible: false
    x: 10
    y: 10
    width: 1280
    height: 800
    title: "Кируно"
    color: Theme.background

    // Texts appear as written: Material would draw every button's text in capitals.
    font.capitalization: Font.MixedCase

    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.primary: Theme.primary
    Material.accent: Theme.primary
    Material.background: Theme.background

    Component.onCompleted: AppSession.startLoad()
    // The window going away takes its screens with it: they answer what they hold.
    Component.onDestruction: answerLeftScreens(true)

    StackView {
        id: navigator
        objectName: "navigator"
        anchors.fill: parent
        initialItem: RootSwitch {}

        onDepthChanged: {
            window.answerLeftScreens(false)
            if (window.coveredFocus.length >= depth)
                window.restoreFocus()
        }

        // Escape that no control or screen used closes the screen on top.
        Keys.onEscapePressed: (event) => {
            event.accepted = navigator.depth > 1
            window.popTop()
        }
    }

    // Ctrl+F: the search field of the screen on top, for screens that name one
    // (`readonly property Item searchField`). A folder page names none: its own Ctrl+F opens
    // the search screen.
    Shortcut {
        sequence: StandardKey.Find
        enabled: !!window.searchField()
        onActivated: window.searchField().forceActiveFocus(Qt.ShortcutFocusReason)
    }

    // The system back action: Alt+Left and the keyboard's Back key; the mouse's back button
    // below.
    Shortcut {
        sequences: ["Alt+Left", "Back"]
        onActivated: window.popTop()
    }

    Connections {
        target: Navigator
        function onPopToFirstRequested() {
            navigator.pop(null)
        }
        function onPopRequested() {
            window.popTop()
        }
        function onPushRequested(screen, properties) {
            window.push("qrc:/qt/qml/Kiruno/" + screen + ".qml", properties)
        }
    }

    Connections {
        target: Interaction
        function onScreenRequested(id, screen, properties) {
            const item = window.push("qrc:/qt/qml/Kiruno/" + screen + ".qml", properties)
            if (item)
                window.waitingScreens = window.waitingScreens.concat([{ id: id, item: item }])
            else
                Interaction.answer(id, undefined)
        }
    }

    DialogHost {
        anchors.fill: parent
    }

    SnackBarHost {
        anchors.fill: parent
    }

    // Above the screens, which take every press of their own; it takes only the back button,
    // so all other presses go on to the items below. Modal dialogs sit higher still.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.BackButton
        onClicked: window.popTop()
    }
}
