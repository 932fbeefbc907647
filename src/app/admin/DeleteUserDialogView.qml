// The question before deleting an account, with the choice to keep its files. Created with
// `title`; answers UsersTab.KeepFiles or UsersTab.DeleteFiles when confirmed and nothing
// otherwise.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kiruno

AppDialog {
    id: root
    objectName: "deleteUserDialog"

    property var answer

    anchors.centerIn: Overlay.overlay
    width: Math.min(420, Overlay.overlay ? Overlay.overlay.width - 48 : 420)
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape

    function confirm() {
        root.answer = keepBox.checked ? UsersTab.KeepFiles : UsersTab.DeleteFiles
    }

    // The button sets the answer before the dialog closes; Enter accepts without it.
    onAccepted: root.confirm()

    contentItem: ColumnLayout {
        spacing: 12
        Label {
            Layout.fillWidth: true
            text: "Пользователь больше не сможет войти, его ссылки перестанут работать."
            wrapMode: Text.Wrap
        }
        CheckBox {
            id: keepBox
            objectName: "keepFilesBox"
            Layout.fillWidth: true
            focus: true
            text: "Оставить его файлы на диске сервера"
            Accessible.name: text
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
            objectName: "confirmButton"
            text: "Удалить"
            danger: true
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            onClicked: root.confirm()
        }
    }
}
