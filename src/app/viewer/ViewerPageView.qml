// The full-screen viewer, pushed with `entries` and `initialIndex`. The navigator reads
// `answer` (whether anything was deleted) when the screen goes, however it goes.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kiruno

Rectangle {
    id: root
    objectName: "viewerPage"

    // Entry maps (entryToVariant); the viewer works on its own copy.
    property var entries: []
    property int initialIndex: 0
    readonly property ViewerPage controller: ViewerPage {
        id: viewerPage
        entries: root.entries
        initialIndex: root.initialIndex
        onCloseRequested: viewerPage.close()
    }
    property var answer: root.controller.deletedAny

    component BarButton: ToolButton {
        required property string tip
        required property string iconName

        icon.source: "qrc:/qt/qml/Kiruno/assets/icons/" + iconName + ".svg"
        icon.color: "white"
        ToolTip.visible: hovered
        ToolTip.text: tip
        Accessible.name: tip
    }

    color: "black"
    focus: true
    // The screen holds the keyboard itself; screen readers hear the shown file's name.
    Accessible.role: Accessible.Grouping
    Accessible.name: root.controller.title
    Keys.onLeftPressed: root.controller.setIndex(root.controller.index - 1)
    Keys.onRightPressed: root.controller.setIndex(root.controller.index + 1)
    Keys.onEscapePressed: root.controller.close()
    Keys.onDeletePressed: root.controller.deleteCurrent()
    // + and − zoom the picture around its middle, 0 fits it again; Ctrl+S saves the file.
    Keys.onPressed: (event) => {
        const mods = event.modifiers & (Qt.ShiftModifier | Qt.ControlModifier | Qt.AltModifier)
        const slide = pager.currentItem
        if (event.key === Qt.Key_S && mods === Qt.ControlModifier) {
            root.controller.download()
        } else if (mods & (Qt.ControlModifier | Qt.AltModifier) || !slide) {
            return
        } else if (event.key === Qt.Key_Plus || event.key === Qt.Key_Equal) {
            slide.zoomBy(1.25)
        } else if (event.key === Qt.Key_Minus) {
            slide.zoomBy(0.8)
        } else if (event.key === Qt.Key_0) {
            slide.fit()
        } else {
            return
        }
        event.accepted = true
    }
    StackView.onActivated: root.forceActiveFocus()

    Rectangle {
        id: bar
        objectName: "topBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 64
        visible: !root.controller.empty
        color: "black"

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 4
            anchors.rightMargin: 4
            spacing: 4

            BarButton {
                objectName: "closeButton"
                tip: "Закрыть"
                iconName: "close"
                onClicked: root.controller.close()
            }
            ColumnLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 4
                spacing: 2

                Label {
                    objectName: "title"
                    Layout.fillWidth: true
                    text: root.controller.title
                    color: "white"
                    font.pixelSize: 16
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                Label {
                    objectName: "infoLine"
                    Layout.fillWidth: true
                    text: root.controller.infoLine
                    color: "white"
                    opacity: 0.7
                    font.pixelSize: 12
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }
            BarButton {
                objectName: "shareButton"
                tip: "Поделиться ссылкой"
                iconName: "link"
                onClicked: root.controller.share()
            }
            BarButton {
                objectName: "downloadButton"
                tip: "Скачать"
                iconName: "download"
                onClicked: root.controller.download()
            }
            BarButton {
                objectName: "deleteButton"
                tip: "Удалить"
                iconName: "trash"
                onClicked: root.controller.deleteCurrent()
            }
        }
    }

    ListView {
        id: pager
        objectName: "pager"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        visible: !root.controller.empty
        clip: true
        orientation: ListView.Horizontal
        snapMode: ListView.SnapOneItem
        highlightRangeMode: ListView.StrictlyEnforceRange
        highlightMoveDuration: 250
        boundsBehavior: Flickable.StopAtBounds
        // Pages are built as they come into view.
        cacheBuffer: 0
        // A zoomed picture pans instead of turning the page.
        interactive: !((currentItem as ViewerSlide)?.zoomed ?? false)
        model: root.controller.pages
        currentIndex: root.controller.index
        onMovementEnded: root.controller.setIndex(currentIndex)
        Accessible.role: Accessible.List
        Accessible.name: root.controller.title

        delegate: ViewerSlide {
            width: pager.width
            height: pager.height
            viewer: root.controller
        }
    }
}
