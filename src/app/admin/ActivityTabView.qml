// The activity log tab: the server's last 300 events, newest first; failed sign-ins stand out.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kiruno

Item {
    id: root
    objectName: "activityTab"

    readonly property ActivityTab controller: ActivityTab {}
    readonly property Item focusTarget: body.focusTarget

    Component.onCompleted: root.controller.reload()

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
        emptyIcon: "history"
        emptyTitle: "Журнал пуст"
        onReload: root.controller.reload()
        list: Component {
            ListView {
                id: view
                objectName: "activityList"
                clip: true
                focus: true
                activeFocusOnTab: true
                keyNavigationEnabled: false
                flickableDirection: Flickable.VerticalFlick
                boundsBehavior: Flickable.DragAndOvershootBounds
                model: root.controller.events
                ScrollBar.vertical: ScrollBar {}
                Accessible.role: Accessible.List
                Accessible.name: "Журнал"
                Keys.onPressed: (event) => keys.handle(event)

                ListKeys {
                    id: keys
                    view: view
                }
                Connections {
                    target: root.controller.events
                    function onModelReset() { keys.ensureCurrent() }
                }

                delegate: ItemDelegate {
                    id: row
                    required property int index
                    required property string title
                    required property string subtitle
                    required property bool failed

                    width: view.width
                    leftPadding: 16
                    rightPadding: 16
                    topPadding: 8
                    bottomPadding: 8
                    focusPolicy: Qt.NoFocus
                    Accessible.role: Accessible.ListItem
                    Accessible.name: row.title
                    Accessible.description: row.subtitle
                    Accessible.focusable: true
                    Keys.onPressed: (event) => keys.handle(event)
                    onClicked: view.currentIndex = row.index

                    FocusRing {
                        shown: row.activeFocus
                    }

                    background: Rectangle {
                        color: row.hovered ? Theme.surfaceVariant : "transparent"
                        Rectangle {
                            visible: row.index < view.count - 1
                            anchors.bottom: parent.bottom
                            width: parent.width
                            height: 1
                            color: Theme.outlineVariant
                        }
                    }

                    contentItem: RowLayout {
                        spacing: 16
                        AppIcon {
                            objectName: "eventIcon"
                            Layout.alignment: Qt.AlignTop
                            Layout.topMargin: 2
                            icon: row.failed ? "warning" : "history"
                            color: row.failed ? Theme.error : Theme.onSurface
                            size: 20
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Label {
                                objectName: "titleLabel"
                                Layout.fillWidth: true
                                text: row.title
                                textFormat: Text.PlainText
                                font.pixelSize: 14
                                wrapMode: Text.Wrap
                                maximumLineCount: 2
                                elide: Text.ElideRight
                            }
                            Label {
                                objectName: "subtitleLabel"
                                Layout.fillWidth: true
                                text: row.subtitle
                                textFormat: Text.PlainText
                                font.pixelSize: 12
                                color: Theme.outline
                                elide: Text.ElideRight
                            }
                        }
                    }
                }
            }
        }
    }
}
