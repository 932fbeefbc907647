// The signed-in main window: rail (wide) or bottom bar (narrow) and the five section pages.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kiruno

Page {
    id: page
    objectName: "homeShell"

    readonly property HomeShell shell: HomeShell {}
    readonly property bool wide: shell.useRail(width)

    background: Rectangle {
        color: Theme.background
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        NavRail {
            objectName: "navRail"
            Layout.fillHeight: true
            visible: page.wide
            shell: page.shell
        }
        Rectangle {
            Layout.fillHeight: true
            Layout.preferredWidth: 1
            visible: page.wide
            color: Theme.outlineVariant
        }

        StackLayout {
            objectName: "pages"
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: page.shell.selectedIndex

            Repeater {
                model: page.shell.destinations.length
                delegate: Item {
                    id: slot
                    required property int index

                    // Empty until the first visit; a new key replaces the page.
                    Repeater {
                        model: page.shell.visited[slot.index] ? [page.shell.pageKeys[slot.index]] : []
                        delegate: SectionPage {
                            width: slot.width
                            height: slot.height
                            section: slot.index
                            destination: page.shell.destinations[slot.index]
                        }
                    }
                }
            }
        }
    }

    footer: NavBar {
        objectName: "navBar"
        visible: !page.wide
        shell: page.shell
    }
}
