// The system's folder dialog for Interaction, for uploading a whole folder: answers the folder
// (or nothing) once, however it ends. Made by DialogHost when asked, as SystemFilesDialog.
import QtQuick
import QtQuick.Dialogs
import Kiruno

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
