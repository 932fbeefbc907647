// Creates an account (no `user`) or edits one (`user`, a map of its fields). Answers true when
// it saved; a failure stays in the dialog.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kiruno

AppDialog {
    id: root
    objectName: "userDialog"

    property var user: ({})
    property var answer: false
    // Told of every save's end, also of one that ends after the dialog closed.
    property QtObject saves: null

    readonly property UserDialog controller: UserDialog {
        user: root.user
        saves: root.saves
        onSaved: {
            root.answer = true
            root.close()
        }
    }

    title: root.controller.title
    anchors.centerIn: Overlay.overlay
    width: Math.min(480, Overlay.overlay ? Overlay.overlay.width - 32 : 480)
    height: Math.min(implicitHeight, Overlay.overlay ? Overlay.overlay.height - 32 : implicitHeight)
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape

    onOpened: (root.controller.creating ? loginField : nameField).forceActiveFocus()

    component HelpLine: Label {
        Layout.fillWidth: true
        Layout.leftMargin: 4
        Layout.bottomMargin: 4
        font.pixelSize: 12
        color: Theme.outline
        wrapMode: Text.Wrap
    }

    header: Label {
        objectName: "title"
        text: root.controller.title
        textFormat: Text.PlainText
        font.pixelSize: 22
        elide: Text.ElideRight
        topPadding: 24
        leftPadding: 24
        rightPadding: 24
    }

    contentItem: Flickable {
        id: flick
        implicitHeight: column.implicitHeight
        contentWidth: width
        contentHeight: column.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            width: flick.width
            spacing: 4

            FieldLabel {
                id: loginLabel
                objectName: "loginLabel"
                Layout.fillWidth: true
                text: "Логин"
                field: loginField
            }
            TextField {
                id: loginField
                objectName: "loginField"
                Layout.fillWidth: true
                text: root.controller.username
                enabled: root.controller.creating
                inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText | Qt.ImhPreferLatin
                Accessible.name: loginLabel.text
                onTextEdited: root.controller.username = text
            }
            HelpLine { text: "Латинские буквы, цифры, точка, дефис" }
            FieldLabel {
                id: nameLabel
                objectName: "nameLabel"
                Layout.fillWidth: true
                Layout.topMargin: 8
                text: "Имя"
                field: nameField
            }
            TextField {
                id: nameField
                objectName: "nameField"
                Layout.fillWidth: true
                text: root.controller.name
                Accessible.name: nameLabel.text
                onTextEdited: root.controller.name = text
            }
            FieldLabel {
                id: passwordLabel
                objectName: "passwordLabel"
                Layout.fillWidth: true
                Layout.topMargin: 12
                text: root.controller.creating ? "Пароль" : "Новый пароль (необязательно)"
                field: passwordField
            }
            TextField {
                id: passwordField
                objectName: "passwordField"
                Layout.fillWidth: true
                echoMode: TextInput.Password
                inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhHiddenText
                Accessible.name: passwordLabel.text
                onTextEdited: root.controller.password = text
            }
            FieldLabel {
                id: quotaLabel
                objectName: "quotaLabel"
                Layout.fillWidth: true
                Layout.topMargin: 12
                text: "Квота, ГБ"
                field: quotaField
            }
            TextField {
                id: quotaField
                objectName: "quotaField"
                Layout.fillWidth: true
                text: root.controller.quota
                inputMethodHints: Qt.ImhFormattedNumbersOnly
                Accessible.name: quotaLabel.text
                Accessible.description: quotaHelp.text
                onTextEdited: root.controller.quota = text
            }
            HelpLine {
                id: quotaHelp
                objectName: "quotaHelp"
                text: root.controller.quotaError !== "" ? root.controller.quotaError : "0 — без ограничений"
                color: root.controller.quotaError !== "" ? Theme.error : Theme.outline
            }
            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 8
                spacing: 8
                Repeater {
                    model: [{ value: "user", text: "Пользователь" }, { value: "admin", text: "Администратор" }]
                    Button {
                        id: segment
                        required property var modelData
                        objectName: "role_" + modelData.value
                        Layout.fillWidth: true
                        text: modelData.text
                        checkable: true
                        checked: root.controller.role === modelData.value
                        Material.foreground: Theme.onSurface
                        Accessible.role: Accessible.RadioButton
                        Accessible.name: text
                        Accessible.checkable: true
                        Accessible.checked: checked
                        onClicked: {
                            root.controller.role = modelData.value
                            checked = Qt.binding(() => root.controller.role === modelData.value)
                        }
                        // The chosen role filled, the other outlined.
                        background: Rectangle {
                            implicitHeight: 40
                            radius: 20
                            color: segment.checked ? Theme.primaryContainer : "transparent"
                            border.width: segment.visualFocus ? 2 : 1
                            border.color: segment.visualFocus ? Theme.primary : Theme.outline
                        }
                    }
                }
            }
            Label {
                objectName: "errorLabel"
                Layout.fillWidth: true
                Layout.topMargin: 8
                visible: root.controller.error !== ""
                text: root.controller.error
                textFormat: Text.PlainText
                color: Theme.error
                wrapMode: Text.Wrap
            }
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "cancelButton"
            text: "Отмена"
            flat: true
            Accessible.name: text
            onClicked: root.close()
        }
        FilledButton {
            objectName: "saveButton"
            text: root.controller.creating ? "Создать" : "Сохранить"
            enabled: !root.controller.busy && root.controller.quotaError === ""
            onClicked: root.controller.submit()
        }
    }
}
