// The accounts tab: every account with its role, state and storage use; a row opens the
// account dialog, its menu disables, enables or deletes the account; "Добавить" creates one.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kiruno

Item {
    id: root
    objectName: "usersTab"

    readonly property UsersTab controller: UsersTab {}
    readonly property Item focusTarget: body.focusTarget

    Component.onCompleted: root.controller.reload()

    function openMenu(userId, item) {
        rowMenu.userId = userId
        rowMenu.entries = root.controller.actions(userId)
        rowMenu.popup(item, item.width - rowMenu.width, item.height / 2)
    }

    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_F5 && !(event.modifiers & (Qt.ControlModifier | Qt.AltModifier))) {
            root.controller.reload()
            event.accepted = true
        }
    }

    LoadedBody {
        id: body
        anchors.fill: parent
        focus: true
        loadState: root.controller.loadState
        onReload: root.controller.reload()
        list: Component {
            ListView {
                id: view
                objectName: "usersList"

                clip: true
                focus: true
                activeFocusOnTab: true
                keyNavigationEnabled: false
                flickableDirection: Flickable.VerticalFlick
                boundsBehavior: Flickable.DragAndOvershootBounds
                model: root.controller.accounts
                // Room below the last row for the add button.
                footer: Item {
                    width: view.width
                    height: 88
                }
                ScrollBar.vertical: ScrollBar {}
                Accessible.role: Accessible.List
                Accessible.name: "Пользователи"
                Keys.onPressed: (event) => keys.handle(event)

                ListKeys {
                    id: keys
                    view: view
                    onActivated: (index) => root.controller.startEdit(root.controller.accounts.keyAt(index))
                    onMenuRequested: (index, item) => root.openMenu(root.controller.accounts.keyAt(index), item)
                }

                delegate: ItemDelegate {
                    id: row
                    required property int index
                    required property string userId
                    required property string title
                    required property string subtitle
                    required property string initial
                    required property bool disabled
                    required property bool limited
                    required property real fill
                    required property bool critical

                    width: view.width
                    implicitHeight: row.limited ? 80 : 68
                    leftPadding: 16
                    rightPadding: 8
                    focusPolicy: Qt.NoFocus
                    Accessible.role: Accessible.ListItem
                    Accessible.name: row.title
                    Accessible.description: row.subtitle
                    Accessible.focusable: true
                    Keys.onPressed: (event) => keys.handle(event)
                    onClicked: {
                        view.currentIndex = row.index
                        root.controller.startEdit(row.userId)
                    }

                    FocusRing {
                        shown: row.activeFocus
                    }

                    background: Rectangle {
                        color: row.hovered ? Theme.surfaceVariant : "transparent"
                        Rectangle {
                            // The divider under every row but the last.
                            visible: row.index < view.count - 1
                            anchors.bottom: parent.bottom
                            width: parent.width
                            height: 1
                            color: Theme.outlineVariant
                        }
                    }

                    contentItem: RowLayout {
                        spacing: 16

                        Rectangle {
                            Layout.preferredWidth: 40
                            Layout.preferredHeight: 40
                            radius: 20
                            color: Theme.primaryContainer
                            Label {
                                anchors.centerIn: parent
                                text: row.initial
                                font.pixelSize: 18
                                color: Theme.onSurface
                            }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Label {
                                objectName: "titleLabel"
                                Layout.fillWidth: true
                                text: row.title
                                textFormat: Text.PlainText
                                font.pixelSize: 16
                                color: row.disabled ? Theme.outline : Theme.onSurface
                                elide: Text.ElideRight
                            }
                            Label {
                                objectName: "subtitleLabel"
                                Layout.fillWidth: true
                                text: row.subtitle
                                textFormat: Text.PlainText
                                font.pixelSize: 14
                                color: Theme.outline
                                elide: Text.ElideRight
                            }
                            ProgressBar {
                                objectName: "usageBar"
                                visible: row.limited
                                Layout.fillWidth: true
                                Layout.topMargin: 4
                                value: row.fill
                                Material.accent: row.critical ? Theme.error : Theme.primary
                                Accessible.name: row.subtitle
                            }
                        }
                        ToolButton {
                            objectName: "actionsButton"
                            // Reached with the menu key on the row; not a Tab stop in every row.
                            focusPolicy: Qt.NoFocus
                            icon.source: "qrc:/qt/qml/Kiruno/assets/icons/more-vert.svg"
                            ToolTip.visible: hovered
                            ToolTip.text: "Действия"
                            Accessible.name: "Действия"
                            onClicked: {
                                view.currentIndex = row.index
                                root.openMenu(row.userId, this)
                            }
                        }
                    }
                }
            }
        }
    }

    RoundButton {
        id: addButton
        objectName: "addButton"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        height: 56
        radius: 16
        leftPadding: 16
        rightPadding: 20
        text: "Добавить"
        icon.source: "qrc:/qt/qml/Kiruno/assets/icons/person-add.svg"
        Material.foreground: Theme.onSurface
        Accessible.name: text
        // Drawn plainly: the software renderer shows no Material elevation.
        background: Rectangle {
            radius: 16
            color: addButton.down ? Theme.surfaceVariant : Theme.primaryContainer
            border.width: addButton.visualFocus ? 2 : 0
            border.color: Theme.primary
        }
        onClicked: root.controller.create()
    }

    Menu {
        id: rowMenu
        objectName: "rowMenu"
        property string userId
        property var entries: []
        title: "Действия"
        focus: true

        Instantiator {
            model: rowMenu.entries
            delegate: MenuItem {
                required property var modelData
                text: modelData.text
                Accessible.name: text
                onTriggered: root.controller.act(rowMenu.userId, modelData.value)
            }
            onObjectAdded: (index, object) => rowMenu.insertItem(index, object)
            onObjectRemoved: (index, object) => rowMenu.removeItem(object)
        }
    }
}
