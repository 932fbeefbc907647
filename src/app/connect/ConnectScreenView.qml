// Sign-in: server address, then login and password or a pairing code.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kiruno

Page {
    id: root
    objectName: "connectScreen"

    readonly property ConnectScreen controller: ConnectScreen {}

    // The cursor waits where typing starts: the address, or the login when it is known.
    Component.onCompleted: (root.controller.serverField === "" ? serverField : loginField).input.forceActiveFocus()

    background: Rectangle {
        color: Theme.background
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, column.implicitHeight + 48)
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            width: Math.min(440, flick.width - 48)
            anchors.horizontalCenter: parent.horizontalCenter
            y: Math.max(24, (flick.height - implicitHeight) / 2)
            spacing: 12

            Image {
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 88
                Layout.preferredHeight: 88
                // The size shown: Qt decodes it at that size times the screen's scale.
                sourceSize.width: 88
                sourceSize.height: 88
                source: "qrc:/qt/qml/Kiruno/assets/logo.png"
                fillMode: Image.PreserveAspectFit
            }
            Label {
                Layout.fillWidth: true
                Layout.topMargin: 4
                text: "Кируно"
                font.pixelSize: 32
                horizontalAlignment: Text.AlignHCenter
            }
            Label {
                Layout.fillWidth: true
                text: "Подключитесь к своему серверу"
                font.pixelSize: 14
                color: Theme.outline
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }

            IconField {
                id: serverField
                objectName: "serverField"
                Layout.fillWidth: true
                Layout.topMargin: 12
                icon: "server"
                label: "Адрес сервера"
                placeholderText: "192.168.1.10:8080 или https://cloud.example.ru"
                inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoPredictiveText
                text: root.controller.serverField
                onTextEdited: root.controller.serverField = text
            }

            TabBar {
                id: modeBar
                objectName: "modeBar"
                Layout.fillWidth: true
                currentIndex: root.controller.pairMode ? 1 : 0
                background: Rectangle {
                    color: "transparent"
                    border.color: Theme.outlineVariant
                    radius: 8
                }
                TabButton {
                    text: "Логин и пароль"
                    Accessible.name: text
                    onClicked: root.controller.pairMode = false
                }
                TabButton {
                    text: "Код"
                    Accessible.name: text
                    onClicked: root.controller.pairMode = true
                }
            }

            IconField {
                id: loginField
                objectName: "loginField"
                Layout.fillWidth: true
                visible: !root.controller.pairMode
                icon: "person"
                label: "Логин"
                inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                text: root.controller.loginField
                onTextEdited: root.controller.loginField = text
            }
            IconField {
                objectName: "passwordField"
                Layout.fillWidth: true
                visible: !root.controller.pairMode
                icon: "lock"
                label: "Пароль"
                echoMode: TextInput.Password
                inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                text: root.controller.passwordField
                onTextEdited: root.controller.passwordField = text
                onAccepted: root.controller.startConnect()
            }

            IconField {
                objectName: "codeField"
                Layout.fillWidth: true
                visible: root.controller.pairMode
                icon: "key"
                label: "Код подключения"
                placeholderText: "например, W3PH-N6TB"
                inputMethodHints: Qt.ImhPreferUppercase | Qt.ImhNoPredictiveText
                text: root.controller.codeField
                onTextEdited: root.controller.codeField = text
                onAccepted: root.controller.startConnect()
            }
            Label {
                Layout.fillWidth: true
                visible: root.controller.pairMode
                text: "Код показывает веб-интерфейс: «Профиль → Подключить телефон»"
                font.pixelSize: 12
                color: Theme.outline
                wrapMode: Text.Wrap
            }

            Label {
                objectName: "errorLine"
                Layout.fillWidth: true
                visible: root.controller.error !== ""
                text: root.controller.error
                color: Theme.error
                font.pixelSize: 14
                wrapMode: Text.Wrap
            }

            FilledButton {
                objectName: "connectButton"
                Layout.fillWidth: true
                Layout.topMargin: 8
                enabled: !root.controller.busy
                text: "Подключиться"
                Accessible.name: "Подключиться"
                contentItem: Item {
                    implicitHeight: 20
                    Label {
                        anchors.centerIn: parent
                        visible: !root.controller.busy
                        text: "Подключиться"
                        font.pixelSize: 14
                        font.weight: Font.Medium
                        color: Theme.onPrimary
                    }
                    BusyIndicator {
                        objectName: "connectBusy"
                        anchors.centerIn: parent
                        width: 20
                        height: 20
                        padding: 0
                        visible: root.controller.busy
                        running: root.controller.busy
                    }
                }
                onClicked: root.controller.startConnect()
            }
        }
    }
}
