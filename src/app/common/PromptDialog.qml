// One-line text question shown for Interaction.prompt. A blank answer keeps it open.
import QtQuick
import QtQuick.Controls
import Kiruno

Dialog {
    id: root
    objectName: "promptDialog"

    property int requestId: 0
    property string label
    property string initial
    property string okLabel: "Сохранить"
    property bool selectBaseName: false

    function submit() {
        if (Interaction.answerPrompt(root.requestId, field.text))
            root.close()
    }

    anchors.centerIn: Overlay.overlay
    width: Math.min(400, Overlay.overlay ? Overlay.overlay.width - 48 : 400)
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    contentItem: TextField {
        id: field
        objectName: "promptField"
        placeholderText: root.label
        text: root.initial
        focus: true
        Accessible.name: root.label
        onAccepted: root.submit()
    }

    footer: DialogButtonBox {
        Button {
            objectName: "cancelButton"
            text: "Отмена"
            flat: true
            Accessible.name: text
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
        Button {
            objectName: "okButton"
            text: root.okLabel
            highlighted: true
            Accessible.name: text
            // No button role: only a non-blank text closes the dialog.
            onClicked: root.submit()
        }
    }

    onAboutToShow: {
        field.forceActiveFocus()
        field.select(0, Interaction.promptSelectionEnd(root.initial, root.selectBaseName))
    }
    // After an accepted answer this is a no-op; otherwise it is a cancel.
    onClosed: Interaction.answerPrompt(root.requestId, null)

    Connections {
        target: Interaction
        function onDismissAllRequested() { root.close() }
    }
}
