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

    // Named for screen readers, which hear it when the page itself holds the focus.
    title: root.controller.title
    // Where the keyboard focus goes when the screen is shown: the list, or the way back.
    readonly property Item focusTarget: root.controller.empty ? backButton : list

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
                    id: backButton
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
                ToolButton {
                    objectName: "pauseButton"
                    visible: root.controller.showPause
                    readonly property string label: root.controller.paused ? "Продолжить"
                                                                           : "Приостановить"
                    icon.source: root.controller.paused
                                 ? "qrc:/qt/qml/Kiruno/assets/icons/play-arrow.svg"
                                 : "qrc:/qt/qml/Kiruno/assets/icons/pause.svg"
                    ToolTip.visible: hovered
                    ToolTip.text: label
                    Accessible.name: label
                    onClicked: root.controller.togglePause()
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
        // New uploads are inserted on top, where the list is usually looked at: the rows they
        // push out of sight lend their tiles to the new rows instead of each being made anew.
        reuseItems: true
        // Nothing here draws a highlight (the current tile shows its focus ring), yet the
        // view's empty one would glide after the current tile as every queued file pushes
        // it down, and the window would draw every frame of that for as long as the queue runs.
        highlightFollowsCurrentItem: false
        boundsBehavior: Flickable.StopAtBounds
        focus: true
        activeFocusOnTab: true
        keyNavigationEnabled: false
        ScrollBar.vertical: ScrollBar {}
        Accessible.role: Accessible.List
        Accessible.name: root.controller.title
        Keys.onPressed: (event) => {
            keys.handle(event)
            // Delete cancels the upload under the keyboard.
            if (!event.accepted && event.key === Qt.Key_Delete && list.currentItem
                    && list.currentItem.trailing === UploadList.Cancel) {
                root.controller.cancel(list.currentItem.taskId)
                event.accepted = true
            }
        }

        ListKeys {
            id: keys
            view: list
            // Enter tries a failed upload again.
            onActivated: (index) => {
                const tile = list.itemAtIndex(index)
                if (tile && tile.trailing === UploadList.Retry)
                    root.controller.retry(tile.taskId)
            }
        }

        delegate: UploadTile {
            width: list.width
            onCancelRequested: taskId => root.controller.cancel(taskId)
            onRetryRequested: taskId => root.controller.retry(taskId)
        }
    }
}
