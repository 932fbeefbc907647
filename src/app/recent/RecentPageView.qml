// The recently uploaded or changed files of the user, newest first as the server lists them.
// A row opens its file as the folder pages do.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kiruno

Page {
    id: root
    objectName: "recentPage"

    readonly property RecentPage controller: RecentPage {}

    title: "Последние"
    readonly property Item focusTarget: body.focusTarget

    Component.onCompleted: root.controller.reload()

    // F5 reloads wherever the focus is on the page.
    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_F5) {
            root.controller.reload()
            event.accepted = true
        }
    }

    // The entry menu of a row, over the row's middle.
    function showMenu(index, item, byKey) {
        entryMenu.path = root.controller.items.pathAt(index)
        entryMenu.show(item, item.width / 2, item.height / 2, root.controller.entryMenu(index), byKey)
    }

    FolderActionMenu {
        id: entryMenu
        objectName: "entryMenu"
        property string path
        onFinished: (act) => {
            if (act !== "")
                root.controller.act(act, entryMenu.path)
        }
    }

    background: Rectangle {
        color: Theme.background
    }

    header: ToolBar {
        objectName: "appBar"
        Material.background: Theme.background
        Material.foreground: Theme.onSurface
        Material.elevation: 0

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 4
            spacing: 0

            Label {
                objectName: "title"
                Layout.fillWidth: true
                text: root.title
                font.pixelSize: 22
                elide: Text.ElideRight
            }
            ToolButton {
                objectName: "refreshButton"
                icon.source: "qrc:/qt/qml/Kiruno/assets/icons/refresh.svg"
                ToolTip.visible: hovered
                ToolTip.text: "Обновить"
                Accessible.name: "Обновить"
                onClicked: root.controller.reload()
            }
            UploadsButtonView {}
        }
    }

    LoadedBody {
        id: body
        objectName: "body"
        anchors.fill: parent
        focus: true
        loadState: root.controller.loadState
        emptyIcon: "history"
        emptyTitle: "Пока ничего нет"
        emptyMessage: "Здесь появятся файлы, которые вы недавно загрузили или изменили."
        onReload: root.controller.reload()
        list: Component {
            ListView {
                id: view
                objectName: "recentList"

                // The entry under the keyboard, kept by path across reloads.
                property string currentPath

                clip: true
                focus: true
                activeFocusOnTab: true
                keyNavigationEnabled: false
                flickableDirection: Flickable.VerticalFlick
                boundsBehavior: Flickable.DragAndOvershootBounds
                model: root.controller.items
                ScrollBar.vertical: ScrollBar {}
                Accessible.role: Accessible.List
                Accessible.name: root.title
                Keys.onPressed: (event) => keys.handle(event)
                onCurrentIndexChanged: {
                    if (view.currentIndex >= 0)
                        view.currentPath = root.controller.items.pathAt(view.currentIndex)
                }

                ListKeys {
                    id: keys
                    view: view
                    onActivated: (index) => root.controller.open(index)
                    onMenuRequested: (index, item) => root.showMenu(index, item, true)
                }
                Connections {
                    target: root.controller.items
                    function onModelReset() {
                        const row = root.controller.items.rowOf(view.currentPath)
                        if (row >= 0)
                            keys.place(row)
                        else
                            keys.ensureCurrent()
                    }
                }

                delegate: ItemDelegate {
                    id: row
                    required property int index
                    required property var entry
                    required property string name
                    required property string subtitle

                    width: view.width
                    implicitHeight: 64
                    leftPadding: 16
                    rightPadding: 16
                    focusPolicy: Qt.NoFocus
                    Accessible.role: Accessible.ListItem
                    Accessible.name: row.name
                    Accessible.description: row.subtitle
                    Accessible.focusable: true
                    Keys.onPressed: (event) => keys.handle(event)
                    onClicked: {
                        view.currentIndex = row.index
                        root.controller.open(row.index)
                    }

                    FocusRing {
                        shown: row.activeFocus
                    }

                    // The right button opens the entry menu instead of counting as a click.
                    MouseArea {
                        anchors.fill: parent
                        acceptedButtons: Qt.RightButton
                        onClicked: {
                            view.currentIndex = row.index
                            root.showMenu(row.index, row, false)
                        }
                    }

                    contentItem: RowLayout {
                        spacing: 16

                        FileThumb {
                            Layout.preferredWidth: 48
                            Layout.preferredHeight: 48
                            entry: row.entry
                            size: 128
                            iconSize: 32
                            radius: 8
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Label {
                                objectName: "nameLabel"
                                Layout.fillWidth: true
                                text: row.name
                                textFormat: Text.PlainText
                                font.pixelSize: 16
                                elide: Text.ElideRight
                                maximumLineCount: 1
                            }
                            Label {
                                objectName: "subtitleLabel"
                                Layout.fillWidth: true
                                text: row.subtitle
                                textFormat: Text.PlainText
                                font.pixelSize: 14
                                color: Theme.outline
                                elide: Text.ElideRight
                                maximumLineCount: 1
                            }
                        }
                    }
                }
            }
        }
    }
}
