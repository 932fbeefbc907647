// Where "Управление сервером" leads until the administration screen is in place.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kiruno

Page {
    id: root
    objectName: "adminPlaceholder"

    title: "Управление сервером"
    readonly property Item focusTarget: backButton

    background: Rectangle {
        color: Theme.background
    }

    header: ToolBar {
        Material.background: Theme.background
        Material.foreground: Theme.onSurface
        Material.elevation: 0

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 4
            anchors.rightMargin: 8
            spacing: 4

            ToolButton {
                id: backButton
                objectName: "backButton"
                icon.source: "qrc:/qt/qml/Kiruno/assets/icons/arrow-back.svg"
                ToolTip.visible: hovered
                ToolTip.text: "Назад"
                Accessible.name: "Назад"
                onClicked: Navigator.pop()
            }
            Label {
                Layout.fillWidth: true
                Layout.leftMargin: 8
                text: root.title
                font.pixelSize: 22
                elide: Text.ElideRight
            }
        }
    }

    EmptyState {
        anchors.fill: parent
        icon: "admin"
        title: "Скоро здесь"
        message: "Пользователи, настройки, журнал и устройства сервера появятся в следующей версии."
    }
}
