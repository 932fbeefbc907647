// Shows the dialogs that C++ asks for through Interaction. Place it once in the root window.
import QtQuick
import QtQuick.Dialogs
import QtQuick.Templates as T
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

    // The system's file dialog; picks any number of existing files of any type.
    Component {
        id: filesDialog
        FileDialog {
            id: files
            objectName: "filesDialog"

            property int requestId: 0
            property bool answered: false

            function finish(urls) {
                if (answered)
                    return
                answered = true
                // File URLs: Interaction turns them into local paths.
                Interaction.answer(requestId, urls)
                destroy()
            }

            title: "Выберите файлы"
            fileMode: FileDialog.OpenFiles
            // The user's own files, not the program's working folder.
            currentFolder: Interaction.filesStartFolder()
            onAccepted: finish(selectedFiles)
            onRejected: finish([])

            property Connections dismissing: Connections {
                target: Interaction
                function onDismissAllRequested() {
                    files.reject()
                }
            }

            Component.onDestruction: finish([])
        }
    }

    // The system's folder dialog, for uploading a whole folder.
    Component {
        id: folderDialog
        FolderDialog {
            id: folder
            objectName: "folderDialog"

            property int requestId: 0
            property bool answered: false

            function finish(url) {
                if (answered)
                    return
                answered = true
                Interaction.answer(requestId, url)
                destroy()
            }

            title: "Выберите папку"
            currentFolder: Interaction.filesStartFolder()
            onAccepted: finish(selectedFolder)
            onRejected: finish(null)

            property Connections dismissing: Connections {
                target: Interaction
                function onDismissAllRequested() {
                    folder.reject()
                }
            }

            Component.onDestruction: finish(null)
        }
    }

    Connections {
        target: Interaction
        function onFolderRequested(id) {
            folderDialog.createObject(host, { requestId: id }).open()
        }
        function onConfirmRequested(id, title, message, confirmLabel, danger) {
            confirmDialog.createObject(host, { requestId: id, title: title, message: message,
                                               confirmLabel: confirmLabel, danger: danger }).open()
        }
        function onPromptRequested(id, title, label, initial, ok, selectBaseName) {
            promptDialog.createObject(host, { requestId: id, title: title, label: label,
                                              initial: initial, okLabel: ok,
                                              selectBaseName: selectBaseName }).open()
        }
        function onDialogRequested(id, name, properties) {
            const component = Qt.createComponent("qrc:/qt/qml/Kiruno/" + name + ".qml")
            const dialog = component.status === Component.Ready
                    ? component.createObject(host, properties) : null
            if (!dialog) {
                console.warn(component.errorString())
                Interaction.answer(id, undefined)
                return
            }
            answering.createObject(host, { requestId: id, dialog: dialog })
            dialog.open()
        }
        function onFilesRequested(id) {
            filesDialog.createObject(host, { requestId: id }).open()
        }
    }
}
