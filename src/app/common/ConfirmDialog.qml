// Yes/no question shown for Interaction.confirm; answers once, when it closes.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Kiruno

AppDialog {
    id: root
    objectName: "confirmDialog"

    property int requestId: 0
    property string message
    property string confirmLabel
    property bool danger: false

    anchors.centerIn: Overlay.overlay
    width: Math.min(400, Overlay.overlay ? Overlay.overlay.width - 48 : 400)
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    contentItem: Label {
        text: root.message
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
    }

    footer: DialogButtonBox {
        Button {
            objectName: "cancelButton"
            text: "Отмена"
            flat: true
            Accessible.name: text
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
        FilledButton {
            objectName: "confirmButton"
            text: root.confirmLabel
            danger: root.danger
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
    }

    // Only accept() sets Accepted; Escape, a press outside and "Отмена" leave it rejected.
    onClosed: Interaction.answerConfirm(root.requestId, root.result === Dialog.Accepted)

    Connections {
        target: Interaction
        function onDismissAllRequested() { root.close() }
    }
}
