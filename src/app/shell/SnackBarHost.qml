// The one floating message bar. A new message replaces the shown bar at once: the old bar
// leaves with its exit animation while the new one comes in.
import QtQuick
import Kiruno

Item {
    id: host
    objectName: "snackBarHost"

    // The bar on screen, for tests and for replacing it.
    property Item current: null
    // Made at the first message, so the bar's types load only then.
    property Component barComponent: null

    function show(properties) {
        if (host.current)
            host.current.dismiss()
        if (!host.barComponent)
            host.barComponent = Qt.createComponent("SnackBar.qml")
        host.current = host.barComponent.createObject(host, properties)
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
