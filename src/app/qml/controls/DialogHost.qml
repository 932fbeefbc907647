// Shows the dialogs that C++ asks for through Interaction. Place it once in the root window.
import QtQuick
import Kiruno

Item {
    id: host

    Component {
        id: confirmDialog
        ConfirmDialog {
            onClosed: destroy()
        }
    }
    Component {
        id: promptDialog
        PromptDialog {
            onClosed: destroy()
        }
    }

    Connections {
        target: Interaction
        function onConfirmRequested(id, title, message, confirmLabel, danger) {
            confirmDialog.createObject(host, { requestId: id, title: title, message: message,
                                               confirmLabel: confirmLabel, danger: danger }).open()
        }
        function onPromptRequested(id, title, label, initial, ok, selectBaseName) {
            promptDialog.createObject(host, { requestId: id, title: title, label: label,
                                              initial: initial, okLabel: ok,
                                              selectBaseName: selectBaseName }).open()
        }
    }
}
