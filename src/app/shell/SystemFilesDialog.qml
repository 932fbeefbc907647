// The system's file dialog for Interaction: picks any number of existing files of any type and
// answers them (or nothing) once, however it ends. Made by DialogHost when asked, so Qt's
// dialog module loads only then.
import QtQuick
import QtQuick.Dialogs
import Kiruno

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
