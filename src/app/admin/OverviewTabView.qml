// The overview tab: the server's disk, six counters, its network addresses and its facts.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kiruno

Item {
    id: root
    objectName: "overviewTab"

    readonly property OverviewTab controller: OverviewTab {}
    readonly property Item focusTarget: body.focusTarget

    Component.onCompleted: root.controller.reload()

    component Heading: Label {
        Layout.topMargin: 20
        font.pixelSize: 16
        font.bold: true
        color: Theme.primary
        Accessible.role: Accessible.Heading
    }

    LoadedBody {
        id: body
        anchors.fill: parent
        loadState: root.controller.loadState
        onReload: root.controller.reload()
        list: Component {
            Flickable {
                id: flick
                objectName: "overviewBody"
                clip: true
                contentWidth: width
                contentHeight: column.implicitHeight + 32
                flickableDirection: Flickable.VerticalFlick
                boundsBehavior: Flickable.DragAndOvershootBounds
                ScrollBar.vertical: ScrollBar {}

                ColumnLayout {
                    id: column
                    x: 16
                    y: 8
                    width: flick.width - 32
                    spacing: 8

                    Heading { text: "Диск сервера" }
                    StorageBar {
                        objectName: "diskBar"
                        Layout.fillWidth: true
                        used: root.controller.diskUsed
                        total: root.controller.diskTotal
                        label: root.controller.diskCaption
                    }

                    Flow {
                        objectName: "counters"
                        Layout.fillWidth: true
                        Layout.topMargin: 12
                        spacing: 12
                        Repeater {
                            model: root.controller.counters
                            Rectangle {
                                required property var modelData
                                width: 150
                                height: 84
                                radius: 12
                                color: "transparent"
                                border.width: 1
                                border.color: Theme.outlineVariant
                                Accessible.role: Accessible.StaticText
                                Accessible.name: modelData.value + " " + modelData.label
                                Column {
                                    anchors.fill: parent
                                    anchors.margins: 12
                                    spacing: 2
                                    Label {
                                        width: parent.width
                                        text: modelData.value
                                        font.pixelSize: 24
                                        elide: Text.ElideRight
                                    }
                                    Label {
                                        width: parent.width
                                        text: modelData.label
                                        font.pixelSize: 13
                                        color: Theme.outline
                                        elide: Text.ElideRight
                                    }
                                }
                            }
                        }
                    }

                    Heading { text: "Адреса в сети" }
                    Repeater {
                        model: root.controller.urls
                        RowLayout {
                            required property string modelData
                            Layout.fillWidth: true
                            spacing: 12
                            AppIcon {
                                icon: "lan"
                                color: Theme.onSurface
                            }
                            Label {
                                Layout.fillWidth: true
                                text: modelData
                                textFormat: Text.PlainText
                                elide: Text.ElideMiddle
                            }
                            ToolButton {
                                objectName: "copyButton"
                                icon.source: "qrc:/qt/qml/Kiruno/assets/icons/content-copy.svg"
                                ToolTip.visible: hovered
                                ToolTip.text: "Копировать"
                                Accessible.name: "Копировать " + modelData
                                onClicked: root.controller.copyAddress(modelData)
                            }
                        }
                    }

                    Heading { text: "Сервер" }
                    Repeater {
                        model: root.controller.facts
                        RowLayout {
                            required property var modelData
                            Layout.fillWidth: true
                            spacing: 8
                            Label {
                                Layout.preferredWidth: 130
                                Layout.alignment: Qt.AlignTop
                                text: modelData.label
                                color: Theme.outline
                            }
                            // Selectable and copied by the user; a Tab stop, read with its label.
                            TextEdit {
                                Layout.fillWidth: true
                                text: modelData.value
                                textFormat: TextEdit.PlainText
                                readOnly: true
                                selectByMouse: true
                                selectByKeyboard: true
                                activeFocusOnTab: true
                                wrapMode: TextEdit.Wrap
                                color: Theme.onSurface
                                selectionColor: Theme.primary
                                selectedTextColor: Theme.onPrimary
                                font.pixelSize: 14
                                Accessible.name: modelData.label
                                Accessible.description: modelData.value
                                FocusRing {
                                    shown: parent.activeFocus
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
