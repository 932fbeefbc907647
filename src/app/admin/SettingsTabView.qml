// The settings tab: the server's name, public address, default quota, trash days and three
// switches, sent together by "Сохранить настройки". Switches change nothing until then.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kiruno

Item {
    id: root
    objectName: "settingsTab"

    readonly property SettingsTab controller: SettingsTab {}
    readonly property Item focusTarget: loader

    Component.onCompleted: root.controller.reload()

    component HelpLine: Label {
        Layout.fillWidth: true
        Layout.leftMargin: 4
        Layout.bottomMargin: 8
        font.pixelSize: 12
        color: Theme.outline
        wrapMode: Text.Wrap
    }

    component SettingSwitch: SwitchDelegate {
        id: control
        property string help
        Layout.fillWidth: true
        leftPadding: 4
        Accessible.name: control.text
        Accessible.description: control.help
        contentItem: Column {
            rightPadding: control.indicator.width + 8
            Label {
                width: parent.width - parent.rightPadding
                text: control.text
                font.pixelSize: 16
                wrapMode: Text.Wrap
            }
            Label {
                visible: control.help !== ""
                width: parent.width - parent.rightPadding
                text: control.help
                font.pixelSize: 13
                color: Theme.outline
                wrapMode: Text.Wrap
            }
        }
        FocusRing {
            shown: control.visualFocus
        }
    }

    Loader {
        id: loader
        anchors.fill: parent
        focus: true
        // Indexed by LoadState.Status: the form stands for both Empty and Ready.
        sourceComponent: [spinner, failure, form, form][root.controller.loadState.status]
    }

    Component {
        id: spinner
        Item {
            BusyIndicator {
                objectName: "spinner"
                anchors.centerIn: parent
                running: true
            }
        }
    }

    Component {
        id: failure
        ErrorView {
            objectName: "errorView"
            message: root.controller.loadState.error
            onRetry: root.controller.reload()
        }
    }

    Component {
        id: form
        Flickable {
            id: flick
            objectName: "settingsForm"
            clip: true
            contentWidth: width
            contentHeight: column.implicitHeight + 48
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            ColumnLayout {
                id: column
                x: 16
                y: 16
                width: Math.min(flick.width - 32, 640)
                spacing: 4

                FieldLabel {
                    id: nameLabel
                    Layout.fillWidth: true
                    text: "Название кируно"
                    field: nameField
                }
                TextField {
                    id: nameField
                    objectName: "serverNameField"
                    Layout.fillWidth: true
                    focus: true
                    text: root.controller.serverName
                    Accessible.name: nameLabel.text
                    onTextEdited: root.controller.serverName = text
                }
                FieldLabel {
                    id: urlLabel
                    Layout.fillWidth: true
                    Layout.topMargin: 12
                    text: "Публичный адрес"
                    field: urlField
                }
                TextField {
                    id: urlField
                    objectName: "publicUrlField"
                    Layout.fillWidth: true
                    // A hint while empty; the name stands above.
                    placeholderText: "https://cloud.example.ru"
                    text: root.controller.publicUrl
                    inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase
                    Accessible.name: urlLabel.text
                    Accessible.description: urlHelp.text
                    onTextEdited: root.controller.publicUrl = text
                }
                HelpLine {
                    id: urlHelp
                    text: "Используется в ссылках и QR-кодах. Пусто — кируно работает только в локальной сети."
                    maximumLineCount: 3
                    elide: Text.ElideRight
                }
                FieldLabel {
                    id: quotaLabel
                    Layout.fillWidth: true
                    Layout.topMargin: 4
                    text: "Квота для новых пользователей, ГБ"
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
                FieldLabel {
                    id: daysLabel
                    Layout.fillWidth: true
                    Layout.topMargin: 4
                    text: "Хранить удалённое в корзине, дней"
                    field: daysField
                }
                TextField {
                    id: daysField
                    objectName: "trashDaysField"
                    Layout.fillWidth: true
                    text: root.controller.trashDays
                    inputMethodHints: Qt.ImhDigitsOnly
                    Accessible.name: daysLabel.text
                    Accessible.description: daysHelp.text
                    onTextEdited: root.controller.trashDays = text
                }
                HelpLine {
                    id: daysHelp
                    text: "0 — пока не очистят вручную"
                }
                SettingSwitch {
                    objectName: "sharingSwitch"
                    text: "Публичные ссылки"
                    checked: root.controller.sharing
                    onToggled: root.controller.sharing = checked
                }
                SettingSwitch {
                    objectName: "webdavSwitch"
                    text: "Сетевой диск (WebDAV)"
                    checked: root.controller.webdav
                    onToggled: root.controller.webdav = checked
                }
                SettingSwitch {
                    objectName: "registrationSwitch"
                    text: "Самостоятельная регистрация"
                    help: "Любой, кто откроет сервер, сможет создать аккаунт"
                    checked: root.controller.registration
                    onToggled: root.controller.registration = checked
                }
                FilledButton {
                    objectName: "saveButton"
                    Layout.topMargin: 16
                    text: "Сохранить настройки"
                    enabled: !root.controller.busy && root.controller.quotaError === ""
                    onClicked: root.controller.submit()
                }
            }
        }
    }
}
