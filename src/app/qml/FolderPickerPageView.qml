// A full screen for choosing a target folder. Pushed with `title`, `startPath` and
// `excluded`; sets `answer` to the chosen folder before it closes itself.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kiruno

Page {
    id: view
    objectName: "folderPickerPage"

    property string startPath: "/"
    property var excluded: []
    // Undefined until "Выбрать" is pressed.
    property var answer

    readonly property FolderPickerPage page: FolderPickerPage {
        title: view.title
        startPath: view.startPath
        excluded: view.excluded
    }

    Component.onCompleted: page.start()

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
                    onClicked: view.page.close()
                }
                Label {
                    objectName: "title"
                    Layout.fillWidth: true
                    Layout.leftMargin: 8
                    text: view.title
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
                text: view.page.pathLine
                font.pixelSize: 12
                maximumLineCount: 1
                elide: Text.ElideRight
            }
        }
    }

    BusyIndicator {
        objectName: "spinner"
        anchors.centerIn: parent
        visible: view.page.bodyState === "loading"
        running: visible
    }

    ErrorView {
        objectName: "errorView"
        anchors.fill: parent
        visible: view.page.bodyState === "error"
        message: view.page.error
        onRetry: view.page.retry()
    }

    ListView {
        id: list
        objectName: "folderList"
        anchors.fill: parent
        visible: view.page.bodyState === "list"
        clip: true
        model: view.page.folders
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        Accessible.role: Accessible.List
        Accessible.name: view.page.pathLine

        header: Column {
            width: list.width

            ItemDelegate {
                objectName: "upRow"
                width: parent.width
                height: visible ? 64 : 0
                visible: view.page.showUp
                Accessible.name: "Наверх"
                onClicked: view.page.goUp()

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
                            text: view.page.upTitle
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
                visible: view.page.foldersEmpty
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
            Accessible.name: row.name
            onClicked: view.page.open(row.path)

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
                onClicked: view.page.createFolder()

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
            Button {
                objectName: "chooseButton"
                text: "Выбрать"
                font.capitalization: Font.MixedCase
                highlighted: true
                Accessible.name: text
                onClicked: {
                    view.answer = view.page.path
                    view.page.close()
                }
            }
        }
    }
}
