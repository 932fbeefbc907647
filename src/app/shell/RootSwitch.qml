// Splash while the stored session loads, then the connect screen or the home shell.
import QtQuick
import Kiruno

Loader {
    id: root
    objectName: "rootSwitch"

    // The home shell's keyboard focus starts on the drive's list (the connect screen places
    // its own).
    focus: true
    readonly property Item focusTarget: item ? (item.focusTarget ?? null) : null
    onLoaded: {
        if (root.focusTarget)
            root.focusTarget.forceActiveFocus()
    }

    sourceComponent: AppSession.loading ? splash
                                        : AppSession.signedIn ? home : connect

    Component {
        id: splash
        Splash {}
    }
    Component {
        id: connect
        ConnectScreenView {}
    }
    Component {
        id: home
        HomeShellView {}
    }
}
