// A full screen for choosing a target folder. Pushed with `title`, `startPath` and
// `excluded`; sets `answer` to the chosen folder before it closes itself.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kiruno

Page {
    id: root
    objectName: "folderPickerPage"

    property string startPath: "/"
    property var excluded: []
    // Undefined until "Выбрать" is pressed.
    property var answer

    readonly property FolderPickerPage controller: FolderPickerPage {
        title: root.title
        startPath: root.startPath
        excluded: root.excluded
    }

    Component.onCompleted: controller.start()

    // Where the keyboard focus goes when the screen is shown: the list of folders.
    readonly property Item focusTarget: list
    // Backspace and Alt+Up: one folder up, as in the folder pages.
    Keys.onPressed: (event) => {
        const mods = event.modifiers & (Qt.ShiftModifier | Qt.ControlModifier | Qt.AltModifier)
        const up = (event.key === Qt.Key_Backspace && mods === Qt.NoModifier)
                || (event.key === Qt.Key_Up && mods === Qt.AltModifier)
        if (up && root.controller.showUp) {
            root.controller.goUp()
            event.accepted = true
        }
    }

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
                    objectName: "cancelButton"
                    icon.source: "qrc:/qt/qml/Kiruno/assets/icons/close.svg"
                    ToolTip.visible: hovered
                    ToolTip.text: "Отмена"
                    Accessible.name: "Отмена"
                    onClicked: root.controller.close()
                }
                Label {
                    objectName: "title"
                    Layout.fillWidth: true
                    Layout.leftMargin: 8
                    text: root.title
                    font.pixelSize: 22
                    elide: Text.ElideRight
                }
            }
        }
        Item {
            width: parent.width
            height: 28

            Label {
                objectName: "pathLine"
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                verticalAlignment: Text.AlignVCenter
                text: root.controller.pathLine
                font.pixelSize: 12
                maximumLineCount: 1
                elide: Text.ElideRight
            }
        }
    }

    BusyIndicator {
        objectName: "spinner"
        anchors.centerIn: parent
        visible: root.controller.loadState.status === LoadState.Loading
        running: visible
    }

    ErrorView {
        objectName: "errorView"
        anchors.fill: parent
        visible: root.controller.loadState.status === LoadState.Failed
        message: root.controller.loadState.error
        onRetry: root.controller.retry()
    }

    ListView {
        id: list
        objectName: "folderList"
        anchors.fill: parent
        visible: root.controller.loadState.status >= LoadState.Empty
        clip: true
        model: root.controller.folders
        boundsBehavior: Flickable.StopAtBounds
        focus: true
        activeFocusOnTab: true
        keyNavigationEnabled: false
        ScrollBar.vertical: ScrollBar {}
        Accessible.role: Accessible.List
        Accessible.name: root.controller.pathLine
        Keys.onPressed: (event) => keys.handle(event)

        ListKeys {
            id: keys
            view: list
            onActivated: (index) => list.itemAtIndex(index).clicked()
        }

        header: Column {
            width: list.width

            ItemDelegate {
                objectName: "upRow"
                width: parent.width
                height: visible ? 64 : 0
                visible: root.controller.showUp
                Accessible.name: "Наверх"
                onClicked: root.controller.goUp()

                contentItem: RowLayout {
                    spacing: 16
                    AppIcon {
                        icon: "arrow-upward"
                        color: Theme.onSurface
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Label {
                            Layout.fillWidth: true
                            text: "Наверх"
                            font.pixelSize: 16
                            elide: Text.ElideRight
                        }
                        Label {
                            objectName: "upTitle"
                            Layout.fillWidth: true
                            text: root.controller.upTitle
                            font.pixelSize: 14
                            opacity: 0.7
                            elide: Text.ElideRight
                        }
                    }
                }
            }
            Label {
                objectName: "noFolders"
                width: parent.width
                height: visible ? 96 : 0
                visible: root.controller.foldersEmpty
                text: "Вложенных папок нет"
                font.pixelSize: 14
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }

        delegate: ItemDelegate {
            id: row
            required property string name
            required property string path

            width: list.width
            height: 56
            focusPolicy: Qt.NoFocus
            Accessible.role: Accessible.ListItem
            Accessible.name: row.name
            Accessible.focusable: true
            Keys.onPressed: (event) => keys.handle(event)
            onClicked: root.controller.open(row.path)

            FocusRing {
                shown: row.activeFocus
            }

            contentItem: RowLayout {
                spacing: 16
                AppIcon {
                    icon: "folder"
                    color: Theme.primary
                }
                Label {
                    Layout.fillWidth: true
                    text: row.name
                    font.pixelSize: 16
                    elide: Text.ElideRight
                }
                AppIcon {
                    icon: "chevron-right"
                    color: Theme.onSurface
                    opacity: 0.7
                }
            }
        }
    }

    footer: ToolBar {
        Material.background: Theme.background
        Material.foreground: Theme.onSurface
        Material.elevation: 0

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16

            Button {
                id: newFolderButton
                objectName: "newFolderButton"
                text: "Новая папка"
                icon.source: "qrc:/qt/qml/Kiruno/assets/icons/create-new-folder.svg"
                font.capitalization: Font.MixedCase
                flat: true
                Material.foreground: Theme.primary
                Accessible.name: text
                onClicked: root.controller.createFolder()

                background: Rectangle {
                    implicitWidth: 64
                    implicitHeight: 40
                    y: (newFolderButton.height - height) / 2
                    width: newFolderButton.width
                    height: 40
                    radius: 20
                    color: "transparent"
                    border.color: Theme.outline
                    border.width: 1

                    Rectangle {
                        anchors.fill: parent
                        radius: parent.radius
                        color: Theme.primary
                        opacity: newFolderButton.down ? 0.16 : newFolderButton.hovered ? 0.08 : 0
                    }
                }
            }
            Item {
                Layout.fillWidth: true
            }
            FilledButton {
                objectName: "chooseButton"
                text: "Выбрать"
                onClicked: {
                    root.answer = root.controller.path
                    root.controller.close()
                }
            }
        }
    }
}
