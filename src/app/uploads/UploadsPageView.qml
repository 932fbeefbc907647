// The uploads screen: the list of every upload with cancel, retry and clear, pushed on the
// navigator. UploadsPage decides everything shown here.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kiruno

Page {
    id: root
    objectName: "uploadsPage"

    readonly property UploadsPage controller: UploadsPage {}

    background: Rectangle {
        color: Theme.background
    }

    header: Column {
        ToolBar {
            width: parent.width
            Material.background: Theme.background
            Material.foreground: Theme.onSurface
            Material.elevation: 0

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 4
                anchors.rightMargin: 8
                spacing: 4

                ToolButton {
                    objectName: "backButton"
                    icon.source: "qrc:/qt/qml/Kiruno/assets/icons/arrow-back.svg"
                    ToolTip.visible: hovered
                    ToolTip.text: "Назад"
                    Accessible.name: "Назад"
                    onClicked: root.controller.back()
                }
                Label {
                    objectName: "title"
                    Layout.fillWidth: true
                    Layout.leftMargin: 8
                    text: root.controller.title
                    font.pixelSize: 22
                    elide: Text.ElideRight
                }
                Button {
                    objectName: "clearButton"
                    visible: root.controller.showClear
                    flat: true
                    text: "Очистить"
                    font.capitalization: Font.MixedCase
                    Material.foreground: Theme.primary
                    Accessible.name: text
                    onClicked: root.controller.clear()
                }
            }
        }
        ProgressBar {
            objectName: "overallBar"
            width: parent.width
            height: 4
            visible: root.controller.showBar
            value: root.controller.progress
            Accessible.name: root.controller.title
        }
    }

    EmptyState {
        objectName: "emptyState"
        anchors.fill: parent
        visible: root.controller.empty
        icon: "cloud-upload"
        title: "Загрузок нет"
        message: "Здесь появятся файлы, которые вы отправляете в кируно."
    }

    ListView {
        id: list
        objectName: "uploadList"
        anchors.fill: parent
        visible: !root.controller.empty
        clip: true
        model: root.controller.rows
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        Accessible.role: Accessible.List
        Accessible.name: root.controller.title

        delegate: UploadTile {
            width: list.width
            onCancelRequested: taskId => root.controller.cancel(taskId)
            onRetryRequested: taskId => root.controller.retry(taskId)
        }
    }
}
