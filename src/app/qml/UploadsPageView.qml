// The uploads screen: the list of every upload with cancel, retry and clear, pushed on the
// navigator. UploadsPage decides everything shown here.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kiruno

Page {
    id: view
    objectName: "uploadsPage"

    readonly property UploadsPage page: UploadsPage {}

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
                    onClicked: view.page.back()
                }
                Label {
                    objectName: "title"
                    Layout.fillWidth: true
                    Layout.leftMargin: 8
                    text: view.page.title
                    font.pixelSize: 22
                    elide: Text.ElideRight
                }
                Button {
                    objectName: "clearButton"
                    visible: view.page.showClear
                    flat: true
                    text: "Очистить"
                    font.capitalization: Font.MixedCase
                    Material.foreground: Theme.primary
                    Accessible.name: text
                    onClicked: view.page.clear()
                }
            }
        }
        ProgressBar {
            objectName: "overallBar"
            width: parent.width
            height: 4
            visible: view.page.showBar
            value: view.page.progress
            Accessible.name: view.page.title
        }
    }

    EmptyState {
        objectName: "emptyState"
        anchors.fill: parent
        visible: view.page.empty
        icon: "cloud-upload"
        title: "Загрузок нет"
        message: "Здесь появятся файлы, которые вы отправляете в кируно."
    }

    ListView {
        id: list
        objectName: "uploadList"
        anchors.fill: parent
        visible: !view.page.empty
        clip: true
        model: view.page.rows
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        Accessible.role: Accessible.List
        Accessible.name: view.page.title

        delegate: UploadTile {
            width: list.width
            onCancelRequested: taskId => view.page.cancel(taskId)
            onRetryRequested: taskId => view.page.retry(taskId)
        }
    }
}
