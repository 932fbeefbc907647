// "Мои ссылки": every public link of the user, pushed from the profile. A row opens the folder
// of its item; its buttons copy the link or delete it (after a question).
// Keys on a row: Enter opens, Ctrl+C copies, Delete deletes, the menu key offers all three.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kiruno

Page {
    id: root
    objectName: "sharesPage"

    readonly property SharesPage controller: SharesPage {}

    title: "Мои ссылки"
    readonly property Item focusTarget: body.focusTarget

    Component.onCompleted: root.controller.reload()

    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_F5) {
            root.controller.reload()
            event.accepted = true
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
            anchors.leftMargin: 4
            anchors.rightMargin: 8
            spacing: 4

            ToolButton {
                objectName: "backButton"
                icon.source: "qrc:/qt/qml/Kiruno/assets/icons/arrow-back.svg"
                ToolTip.visible: hovered
                ToolTip.text: "Назад"
                Accessible.name: "Назад"
                onClicked: Navigator.pop()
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

    LoadedBody {
        id: body
        objectName: "body"
        anchors.fill: parent
        focus: true
        loadState: root.controller.loadState
        emptyIcon: "link"
        emptyTitle: "Вы ещё ничем не поделились"
        emptyMessage: "Откройте меню файла или папки и выберите «Поделиться ссылкой»."
        onReload: root.controller.reload()
        list: Component {
            ListView {
                id: view
                objectName: "shareList"

                // The link under the keyboard, kept by id across reloads.
                property string currentId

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
                // The keys of the list and of its rows; what is not used goes on to the page.
                function handleKey(event) {
                    keys.handle(event)
                    if (event.accepted || !view.currentItem)
                        return
                    if (event.key === Qt.Key_Delete) {
                        root.controller.startRemove(view.currentId)
                        event.accepted = true
                    } else if (event.matches(StandardKey.Copy)) {
                        root.controller.copy(view.currentId)
                        event.accepted = true
                    }
                }
                Keys.onPressed: (event) => view.handleKey(event)
                onCurrentIndexChanged: {
                    if (view.currentIndex >= 0)
                        view.currentId = root.controller.items.idAt(view.currentIndex)
                }

                ListKeys {
                    id: keys
                    view: view
                    onActivated: (index) => root.controller.open(root.controller.items.idAt(index))
                    onMenuRequested: (index, item) => {
                        linkMenu.linkId = root.controller.items.idAt(index)
                        linkMenu.popup(item, item.width / 2, item.height / 2)
                    }
                }
                Connections {
                    target: root.controller.items
                    function onModelReset() {
                        const row = root.controller.items.rowOf(view.currentId)
                        if (row >= 0)
                            keys.place(row)
                        else
                            keys.ensureCurrent()
                    }
                }

                delegate: ItemDelegate {
                    id: row
                    required property int index
                    required property string linkId
                    required property string name
                    required property string subtitle
                    required property var entry

                    objectName: "shareRow"
                    width: view.width
                    implicitHeight: 88 + line.height
                    topPadding: line.height
                    leftPadding: 16
                    rightPadding: 8
                    focusPolicy: Qt.NoFocus
                    Accessible.role: Accessible.ListItem
                    Accessible.name: row.name
                    Accessible.description: row.subtitle
                    Accessible.focusable: true
                    Keys.onPressed: (event) => view.handleKey(event)
                    onClicked: {
                        view.currentIndex = row.index
                        root.controller.open(row.linkId)
                    }

                    FocusRing {
                        shown: row.activeFocus
                    }

                    Rectangle {
                        id: line
                        anchors.top: parent.top
                        width: parent.width
                        height: row.index > 0 ? 1 : 0
                        color: Theme.outlineVariant
                    }

                    contentItem: RowLayout {
                        spacing: 16

                        Item {
                            Layout.preferredWidth: 32
                            Layout.preferredHeight: 32
                            AppIcon {
                                objectName: "folderIcon"
                                anchors.centerIn: parent
                                visible: row.entry.dir === true
                                icon: "folder"
                                size: 32
                                color: Theme.primary
                            }
                            TypeIcon {
                                anchors.centerIn: parent
                                visible: row.entry.dir !== true
                                entry: row.entry
                                size: 32
                            }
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
                                wrapMode: Text.NoWrap
                                elide: Text.ElideRight
                                maximumLineCount: 2
                            }
                        }
                        ToolButton {
                            objectName: "copyButton"
                            // Ctrl+C on the row copies; not a Tab stop in every row.
                            focusPolicy: Qt.NoFocus
                            icon.source: "qrc:/qt/qml/Kiruno/assets/icons/content-copy.svg"
                            ToolTip.visible: hovered
                            ToolTip.text: "Копировать ссылку"
                            Accessible.name: "Копировать ссылку"
                            onClicked: root.controller.copy(row.linkId)
                        }
                        ToolButton {
                            objectName: "unlinkButton"
                            // Delete on the row deletes; not a Tab stop in every row.
                            focusPolicy: Qt.NoFocus
                            icon.source: "qrc:/qt/qml/Kiruno/assets/icons/link-off.svg"
                            ToolTip.visible: hovered
                            ToolTip.text: "Удалить ссылку"
                            Accessible.name: "Удалить ссылку"
                            onClicked: root.controller.startRemove(row.linkId)
                        }
                    }
                }
            }
        }
    }

    // The menu key on a row.
    Menu {
        id: linkMenu
        objectName: "linkMenu"
        property string linkId
        title: "Действия"
        focus: true

        MenuItem {
            text: "Открыть папку"
            Accessible.name: text
            onTriggered: root.controller.open(linkMenu.linkId)
        }
        MenuItem {
            text: "Копировать ссылку"
            Accessible.name: text
            onTriggered: root.controller.copy(linkMenu.linkId)
        }
        MenuItem {
            text: "Удалить ссылку"
            Accessible.name: text
            onTriggered: root.controller.startRemove(linkMenu.linkId)
        }
    }
}
