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

    // By address rather than by type, so each screen's types load when it is first shown and
    // the one not shown holds nothing.
    source: AppSession.loading ? "Splash.qml"
                               : AppSession.signedIn ? "HomeShellView.qml" : "ConnectScreenView.qml"
}
