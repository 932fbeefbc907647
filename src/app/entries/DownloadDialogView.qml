// The modal download of one entry into a local file. Created with `entry` (an entry map)
// and `target` (the local path) and opened; starts at once and closes itself when the
// download ends, leaving whether the file is complete in `answer`.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kiruno

AppDialog {
    id: root
    objectName: "downloadDialog"

    property var entry: ({})
    property string target
    property var answer: false

    readonly property DownloadDialog controller: DownloadDialog {
        entry: root.entry
        target: root.target
        onDone: ok => {
            root.answer = ok
            root.close()
        }
    }

    title: "Скачивание"
    anchors.centerIn: Overlay.overlay
    width: Math.min(400, Overlay.overlay ? Overlay.overlay.width - 48 : 400)
    modal: true
    closePolicy: Popup.NoAutoClose

    onOpened: controller.start()
    // However it closes, a download still running stops at its next piece.
    onClosed: controller.cancel()

    contentItem: ColumnLayout {
        spacing: 0

        Label {
            objectName: "nameLabel"
            Layout.fillWidth: true
            text: root.controller.name
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
        ProgressBar {
            objectName: "progressBar"
            Layout.fillWidth: true
            Layout.topMargin: 16
            indeterminate: root.controller.indeterminate
            value: root.controller.fraction
            Accessible.name: "Ход скачивания"
        }
        Label {
            objectName: "sizeLabel"
            Layout.topMargin: 8
            text: root.controller.sizeText
            font.pixelSize: 12
            opacity: 0.7
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "cancelButton"
            text: "Отмена"
            flat: true
            enabled: !root.controller.cancelled
            Accessible.name: text
            // No reject role: the dialog stays until the download has stopped.
            onClicked: root.controller.cancel()
        }
    }
}
