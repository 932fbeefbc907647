// "Сменить пароль": the current and the new password, both masked. Answers
// {oldPassword, newPassword} exactly as typed when "Сменить" is pressed, nothing otherwise.
// Checks nothing itself: the server decides. The fields are emptied whenever it closes.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kiruno

AppDialog {
    id: root
    objectName: "changePasswordDialog"

    // Set only by "Сменить"; read by whoever opened the dialog once it has closed.
    property var answer

    function submit() {
        root.answer = { oldPassword: currentField.text, newPassword: newField.text }
        root.close()
    }

    title: "Сменить пароль"
    anchors.centerIn: Overlay.overlay
    width: Math.min(400, Overlay.overlay ? Overlay.overlay.width - 48 : 400)
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    onAboutToShow: currentField.forceActiveFocus()
    // Nothing typed outlives the dialog.
    onClosed: {
        currentField.clear()
        newField.clear()
    }

    component PasswordField: TextField {
        Layout.fillWidth: true
        echoMode: TextInput.Password
        passwordCharacter: "•"
        inputMethodHints: Qt.ImhSensitiveData | Qt.ImhHiddenText | Qt.ImhNoPredictiveText
                          | Qt.ImhNoAutoUppercase
        selectByMouse: true
    }

    contentItem: ColumnLayout {
        spacing: 2

        Label {
            text: "Текущий пароль"
            font.pixelSize: 12
            color: currentField.activeFocus ? Theme.primary : Theme.outline
        }
        PasswordField {
            id: currentField
            objectName: "currentPasswordField"
            focus: true
            Accessible.name: "Текущий пароль"
            KeyNavigation.tab: newField
            onAccepted: newField.forceActiveFocus()
        }
        Label {
            Layout.topMargin: 12
            text: "Новый пароль (от 6 символов)"
            font.pixelSize: 12
            color: newField.activeFocus ? Theme.primary : Theme.outline
        }
        PasswordField {
            id: newField
            objectName: "newPasswordField"
            Accessible.name: "Новый пароль (от 6 символов)"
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
            objectName: "changeButton"
            text: "Сменить"
            onClicked: root.submit()
        }
    }
}
