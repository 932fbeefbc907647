// The one floating message bar. A new message replaces the shown bar at once: the old bar
// leaves with its exit animation while the new one comes in.
import QtQuick
import Kiruno

Item {
    id: host
    objectName: "snackBarHost"

    // The bar on screen, for tests and for replacing it.
    property SnackBar current: null

    Component {
        id: barComponent
        SnackBar {}
    }

    function show(properties) {
        if (host.current)
            host.current.dismiss()
        host.current = barComponent.createObject(host, properties)
    }

    Connections {
        target: Messenger
        function onSnack(text, error, durationMs) {
            host.show({ text: text, error: error, durationMs: durationMs })
        }
        function onActionSnack(text, actionLabel, actionId, durationMs) {
            host.show({ text: text, actionLabel: actionLabel, actionId: actionId,
                        durationMs: durationMs })
        }
        function onHideCurrent() {
            if (host.current)
                host.current.dismiss()
            host.current = null
        }
    }
}
