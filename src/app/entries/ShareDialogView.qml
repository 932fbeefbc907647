// The public links of one file or folder, as a modal dialog. Created with `entry` (an entry
// map) and opened; loads the links as it opens. Answers nothing.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kiruno

AppDialog {
    id: root
    objectName: "shareDialog"

    property var entry: ({})
    // Unused: the dialog answers nothing.
    property var answer

    readonly property ShareDialog controller: ShareDialog {
        entry: root.entry
    }

    // Shown by the header below; names the dialog for screen readers.
    title: root.controller.title
    anchors.centerIn: Overlay.overlay
    width: Math.min(520, Overlay.overlay ? Overlay.overlay.width - 48 : 520)
    height: Math.min(implicitHeight, Overlay.overlay ? Overlay.overlay.height - 48 : implicitHeight)
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    onAboutToShow: controller.startLoad()

    header: Label {
        objectName: "title"
        text: root.controller.title
        font.pixelSize: 22
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        topPadding: 24
        leftPadding: 24
        rightPadding: 24
    }

    contentItem: Flickable {
        id: flick
        implicitHeight: column.implicitHeight
        contentWidth: width
        contentHeight: column.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            width: flick.width
            spacing: 12

            ProgressBar {
                objectName: "loadingBar"
                Layout.fillWidth: true
                visible: root.controller.loadState.status === LoadState.Loading
                indeterminate: true
                Accessible.name: "Загрузка ссылок"
            }

            Label {
                objectName: "linksHeading"
                visible: root.controller.hasLinks
                text: "Действующие ссылки"
                font.pixelSize: 14
                font.weight: Font.Medium
                color: Theme.primary
            }
            ListView {
                id: links
                objectName: "linkRows"
                Layout.fillWidth: true
                implicitHeight: contentHeight
                visible: root.controller.hasLinks
                interactive: false
                activeFocusOnTab: true
                keyNavigationEnabled: false
                model: root.controller.links
                Accessible.role: Accessible.List
                Accessible.name: "Действующие ссылки"
                // Enter copies the link under the keyboard, Delete removes it.
                Keys.onPressed: (event) => {
                    linkKeys.handle(event)
                    if (!event.accepted && event.key === Qt.Key_Delete && links.currentItem) {
                        root.controller.startRemove(links.currentItem.linkId)
                        event.accepted = true
                    }
                }

                ListKeys {
                    id: linkKeys
                    view: links
                    onActivated: (index) => root.controller.copy(links.itemAtIndex(index).url)
                }

                delegate: Item {
                    id: linkRow
                    required property string linkId
                    required property string url
                    required property string status

                    objectName: "linkRow"
                    width: links.width
                    implicitHeight: rowContent.implicitHeight + 8
                    Accessible.role: Accessible.ListItem
                    Accessible.name: linkRow.url
                    Accessible.description: linkRow.status
                    Accessible.focusable: true
                    Accessible.onPressAction: root.controller.copy(linkRow.url)

                    FocusRing {
                        shown: linkRow.activeFocus
                        radius: 4
                    }

                    RowLayout {
                        id: rowContent
                        anchors.fill: parent
                        anchors.topMargin: 4
                        anchors.bottomMargin: 4
                        spacing: 4

                        ColumnLayout {
                            Layout.fillWidth: true
                            Layout.leftMargin: 4
                            spacing: 2
                            Label {
                                objectName: "linkUrl"
                                Layout.fillWidth: true
                                text: linkRow.url
                                font.pixelSize: 16
                                maximumLineCount: 1
                                elide: Text.ElideRight
                            }
                            Label {
                                objectName: "linkStatus"
                                Layout.fillWidth: true
                                text: linkRow.status
                                font.pixelSize: 14
                                opacity: 0.7
                                elide: Text.ElideRight
                            }
                        }
                        ToolButton {
                            objectName: "copyButton"
                            // Enter on the row copies; not a Tab stop in every row.
                            focusPolicy: Qt.NoFocus
                            icon.source: "qrc:/qt/qml/Kiruno/assets/icons/content-copy.svg"
                            ToolTip.visible: hovered
                            ToolTip.text: "Копировать"
                            Accessible.name: "Копировать"
                            onClicked: root.controller.copy(linkRow.url)
                        }
                        ToolButton {
                            objectName: "unlinkButton"
                            // Delete on the row removes; not a Tab stop in every row.
                            focusPolicy: Qt.NoFocus
                            icon.source: "qrc:/qt/qml/Kiruno/assets/icons/link-off.svg"
                            ToolTip.visible: hovered
                            ToolTip.text: "Удалить ссылку"
                            Accessible.name: "Удалить ссылку"
                            onClicked: root.controller.startRemove(linkRow.linkId)
                        }
                    }
                }
            }
            Rectangle {
                objectName: "linksDivider"
                Layout.fillWidth: true
                implicitHeight: 1
                visible: root.controller.hasLinks
                color: Theme.outlineVariant
            }

            Label {
                objectName: "explanation"
                Layout.fillWidth: true
                text: root.controller.explanation
                font.pixelSize: 12
                wrapMode: Text.Wrap
            }
            Label {
                objectName: "passwordLabel"
                text: "Пароль (необязательно)"
                font.pixelSize: 12
                color: passwordField.activeFocus ? Theme.primary : Theme.outline
            }
            TextField {
                id: passwordField
                objectName: "passwordField"
                Layout.fillWidth: true
                Layout.topMargin: -10
                echoMode: TextInput.Password
                text: root.controller.password
                Accessible.name: "Пароль (необязательно)"
                onTextEdited: root.controller.password = text
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 12

                Label {
                    text: "Срок действия:"
                    font.pixelSize: 14
                }
                ComboBox {
                    objectName: "lifetimeBox"
                    Layout.fillWidth: true
                    model: root.controller.lifetimes
                    textRole: "text"
                    valueRole: "value"
                    Accessible.name: "Срок действия"
                    Component.onCompleted: currentIndex = indexOfValue(root.controller.days)
                    onActivated: root.controller.days = currentValue
                }
            }
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "doneButton"
            text: "Готово"
            flat: true
            font.capitalization: Font.MixedCase
            Accessible.name: text
            onClicked: root.close()
        }
        FilledButton {
            objectName: "createButton"
            text: "Создать ссылку"
            icon.source: "qrc:/qt/qml/Kiruno/assets/icons/link.svg"
            enabled: !root.controller.busy
            onClicked: root.controller.startCreate()
        }
    }
}
