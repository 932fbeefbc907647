// The search screen: a field in the top bar and the matching files and folders of the whole
// drive with their location. SearchPage decides everything shown here.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kiruno

Page {
    id: root
    objectName: "searchPage"

    // Read by whoever pushed the page when it closes; the search answers nothing.
    property var answer

    readonly property SearchPage controller: SearchPage {}

    // Popped, the page lives on through its closing transition; a delay ending then must
    // search nothing. Covered by another screen, it stays on the stack and keeps searching.
    StackView.onStatusChanged: {
        const stack = root.StackView.view
        if (stack && root.StackView.status !== StackView.Active
                && stack.find(function (item) { return item === root }, StackView.DontLoad) === null)
            root.controller.leave()
    }

    // Named for screen readers, which hear it when the page itself holds the focus.
    title: "Поиск"
    // The field takes the keyboard when the page is shown, and again on Ctrl+F.
    readonly property Item focusTarget: field
    readonly property Item searchField: field

    // F6: between the search field and the results.
    Shortcut {
        sequence: "F6"
        enabled: root.visible
        onActivated: {
            if (field.activeFocus && list.visible)
                list.forceActiveFocus(Qt.TabFocusReason)
            else
                field.forceActiveFocus(Qt.TabFocusReason)
        }
    }

    background: Rectangle {
        color: Theme.background
    }

    header: ToolBar {
        Material.background: Theme.background
        Material.foreground: Theme.onSurface
        Material.elevation: 0

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 4
            anchors.rightMargin: 16
            spacing: 4

            ToolButton {
                objectName: "backButton"
                icon.source: "qrc:/qt/qml/Kiruno/assets/icons/arrow-back.svg"
                ToolTip.visible: hovered
                ToolTip.text: "Назад"
                Accessible.name: "Назад"
                onClicked: root.controller.close()
            }
            TextField {
                id: field
                objectName: "searchField"
                Layout.fillWidth: true
                Layout.fillHeight: true
                placeholderText: "Поиск файлов"
                font.pixelSize: 18
                // No underline to leave room for: the text sits in the bar's middle.
                topPadding: 0
                bottomPadding: 0
                verticalAlignment: TextInput.AlignVCenter
                background: Item {}
                selectByMouse: true
                inputMethodHints: Qt.ImhNoPredictiveText
                EnterKey.type: Qt.EnterKeySearch
                Accessible.name: "Поиск файлов"
                onTextEdited: root.controller.changed(field.text)
                onAccepted: root.controller.search(field.text)
                // Down from the field goes on to the results.
                Keys.onDownPressed: (event) => {
                    event.accepted = list.visible
                    if (list.visible)
                        list.forceActiveFocus(Qt.TabFocusReason)
                }
            }
            ProgressRing {
                objectName: "busyRing"
                Layout.preferredWidth: 20
                Layout.preferredHeight: 20
                visible: root.controller.loadState.busy
                value: 0.25
                strokeWidth: 2
                color: Theme.primary
                trackColor: "transparent"
                RotationAnimator on rotation {
                    from: 0
                    to: 360
                    duration: 1000
                    loops: Animation.Infinite
                    running: root.controller.loadState.busy
                }
            }
        }
    }

    BusyIndicator {
        objectName: "spinner"
        anchors.centerIn: parent
        visible: root.controller.status === SearchPage.Loading
        running: visible
    }

    ErrorView {
        objectName: "errorView"
        anchors.fill: parent
        visible: root.controller.status === SearchPage.Failed
        message: root.controller.loadState.error
        onRetry: root.controller.search(field.text)
    }

    EmptyState {
        objectName: "promptState"
        anchors.fill: parent
        visible: root.controller.status === SearchPage.Prompt
        icon: "search"
        title: "Поиск по диску"
        message: "Введите часть имени файла или папки."
    }

    EmptyState {
        objectName: "nothingFound"
        anchors.fill: parent
        visible: root.controller.status === SearchPage.Empty
        icon: "search-off"
        title: "Ничего не найдено"
    }

    ListView {
        id: list
        objectName: "resultList"
        anchors.fill: parent
        visible: root.controller.status === SearchPage.Ready
        clip: true
        model: root.controller.results
        boundsBehavior: Flickable.StopAtBounds
        activeFocusOnTab: true
        keyNavigationEnabled: false
        ScrollBar.vertical: ScrollBar {}
        Accessible.role: Accessible.List
        Accessible.name: "Результаты поиска"
        Keys.onPressed: (event) => keys.handle(event)

        ListKeys {
            id: keys
            view: list
            onActivated: (index) => root.controller.open(index)
        }

        delegate: ItemDelegate {
            id: row
            required property int index
            required property var modelData
            readonly property string name: row.modelData.name
            readonly property string path: row.modelData.path

            width: list.width
            height: 64
            leftPadding: 16
            rightPadding: 16
            focusPolicy: Qt.NoFocus
            Accessible.role: Accessible.ListItem
            Accessible.name: row.name
            Accessible.description: row.modelData.location
            Accessible.focusable: true
            Keys.onPressed: (event) => keys.handle(event)
            onClicked: root.controller.open(row.index)

            FocusRing {
                shown: row.activeFocus
            }

            contentItem: RowLayout {
                spacing: 16

                FileThumb {
                    Layout.preferredWidth: 44
                    Layout.preferredHeight: 44
                    entry: row.modelData
                    size: 128
                    iconSize: 30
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
                        objectName: "locationLabel"
                        Layout.fillWidth: true
                        text: row.modelData.location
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
