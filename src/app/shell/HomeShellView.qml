// The signed-in main window: rail (wide) or bottom bar (narrow) and the five section pages.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kiruno

Page {
    id: root
    objectName: "homeShell"

    readonly property HomeShell controller: HomeShell {}
    readonly property bool wide: controller.useRail(width)

    background: Rectangle {
        color: Theme.background
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        NavRail {
            objectName: "navRail"
            Layout.fillHeight: true
            visible: root.wide
            controller: root.controller
        }
        Rectangle {
            Layout.fillHeight: true
            Layout.preferredWidth: 1
            visible: root.wide
            color: Theme.outlineVariant
        }

        StackLayout {
            objectName: "pages"
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: root.controller.selectedIndex

            Repeater {
                model: root.controller.destinations.length
                delegate: Item {
                    id: slot
                    required property int index

                    // Empty until the first visit; a new key replaces the root.
                    Repeater {
                        model: root.controller.visited[slot.index] ? [root.controller.pageKeys[slot.index]] : []
                        delegate: SectionPage {
                            width: slot.width
                            height: slot.height
                            section: slot.index
                            destination: root.controller.destinations[slot.index]
                        }
                    }
                }
            }
        }
    }

    footer: NavBar {
        objectName: "navBar"
        visible: !root.wide
        controller: root.controller
    }
}
