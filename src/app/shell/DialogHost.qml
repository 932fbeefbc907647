// Shows the dialogs that C++ asks for through Interaction. Place it once in the root window.
import QtQuick
import QtQuick.Templates as T
import Kiruno

Item {
    id: host

    // Each dialog is made from its file when asked, so no dialog's types (nor Qt's dialog
    // module) load before the first one opens. The engine keeps a file once compiled.
    function make(name, properties) {
        const component = Qt.createComponent("qrc:/qt/qml/Kiruno/" + name + ".qml")
        if (component.status === Component.Ready)
            return component.createObject(host, properties)
        console.warn(component.errorString())
        return null
    }

    // Answers one requested dialog with its `answer` once it has closed, however it closed,
    // then removes both.
    Component {
        id: answering
        QtObject {
            id: request

            property int requestId: 0
            property T.Popup dialog: null
            property bool answered: false

            function finish(value) {
                if (answered)
                    return
                answered = true
                Interaction.answer(requestId, value)
            }

            property Connections closing: Connections {
                target: request.dialog
                function onClosed() {
                    request.finish(request.dialog.answer)
                    request.dialog.destroy()
                    request.destroy()
                }
            }
            property Connections dismissing: Connections {
                target: Interaction
                function onDismissAllRequested() {
                    if (request.dialog)
                        request.dialog.close()
                }
            }

            Component.onDestruction: finish(undefined)
        }
    }

    Connections {
        target: Interaction
        function onFolderRequested(id) {
            const dialog = host.make("SystemFolderDialog", { requestId: id })
            if (dialog)
                dialog.open()
            else
                Interaction.answer(id, null)
        }
        function onConfirmRequested(id, title, message, confirmLabel, danger) {
            const dialog = host.make("ConfirmDialog", { requestId: id, title: title, message: message,
                                                        confirmLabel: confirmLabel, danger: danger })
            if (dialog) {
                dialog.closed.connect(dialog.destroy)
                dialog.open()
            } else {
                Interaction.answerConfirm(id, false)
            }
        }
        function onPromptRequested(id, title, label, initial, ok, selectBaseName) {
            const dialog = host.make("PromptDialog", { requestId: id, title: title, label: label,
                                                       initial: initial, okLabel: ok,
                                                       selectBaseName: selectBaseName })
            if (dialog) {
                dialog.closed.connect(dialog.destroy)
                dialog.open()
            } else {
                Interaction.answerPrompt(id, null)
            }
        }
        function onDialogRequested(id, name, properties) {
            const dialog = host.make(name, properties)
            if (!dialog) {
                Interaction.answer(id, undefined)
                return
            }
            answering.createObject(host, { requestId: id, dialog: dialog })
            dialog.open()
        }
        function onFilesRequested(id) {
            const dialog = host.make("SystemFilesDialog", { requestId: id })
            if (dialog)
                dialog.open()
            else
                Interaction.answer(id, [])
        }
    }
}
