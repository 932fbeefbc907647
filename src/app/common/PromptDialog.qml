// One-line text question shown for Interaction.prompt. A blank answer keeps it open.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kiruno

AppDialog {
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

    // The label stays above the text: every caller fills the field in advance, so a
    // placeholder would never be seen.
    contentItem: ColumnLayout {
        spacing: 2

        Label {
            objectName: "promptLabel"
            text: root.label
            font.pixelSize: 12
            color: field.activeFocus ? Theme.primary : Theme.outline
        }
        TextField {
            id: field
            objectName: "promptField"
            Layout.fillWidth: true
            text: root.initial
            focus: true
            selectByMouse: true
            Accessible.name: root.label
            onAccepted: root.submit()
        }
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
            objectName: "okButton"
            text: root.okLabel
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
