// The administration screen: five tabs under the app bar, switched by the tab bar, a swipe,
// Ctrl+Tab / Ctrl+Shift+Tab or Ctrl+Page Down / Ctrl+Page Up. A tab exists only while it is
// shown: coming back to it loads it again and drops unsaved edits.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kiruno

Page {
    id: root
    objectName: "adminPage"

    readonly property AdminPage controller: AdminPage {}
    // Unused: the screen answers nothing.
    property var answer

    title: "Управление сервером"
    readonly property Item focusTarget: tabBar

    background: Rectangle {
        color: Theme.background
    }

    // Not while another screen covers this one.
    readonly property bool shortcutsOn: !root.StackView.view || root.StackView.status === StackView.Active

    Shortcut {
        sequences: ["Ctrl+Tab", "Ctrl+PgDown"]
        enabled: root.shortcutsOn
        onActivated: root.controller.next()
    }
    Shortcut {
        sequences: ["Ctrl+Shift+Tab", "Ctrl+PgUp"]
        enabled: root.shortcutsOn
        onActivated: root.controller.previous()
    }

    header: Column {
        ToolBar {
            objectName: "appBar"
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
        TabBar {
            id: tabBar
            objectName: "tabBar"
            width: parent.width
            currentIndex: root.controller.current
            Material.background: Theme.background
            Material.accent: Theme.primary
            Accessible.name: root.title
            onCurrentIndexChanged: root.controller.current = tabBar.currentIndex

            Repeater {
                model: root.controller.tabs
                TabButton {
                    required property string modelData
                    required property int index
                    objectName: "tab" + index
                    text: modelData
                    // Never squeezed: the bar scrolls when the labels do not fit.
                    width: Math.max(implicitWidth, tabBar.width / root.controller.tabs.length)
                    Accessible.name: modelData
                }
            }
        }
    }

    SwipeView {
        id: swipe
        objectName: "tabs"
        anchors.fill: parent
        clip: true
        currentIndex: root.controller.current
        onCurrentIndexChanged: root.controller.current = swipe.currentIndex

        Repeater {
            model: root.controller.tabViews
            Loader {
                required property string modelData
                required property int index
                objectName: "tabLoader" + index
                active: SwipeView.isCurrentItem
                source: "qrc:/qt/qml/Kiruno/" + modelData + ".qml"
            }
        }
    }
}
