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
    // Named for screen readers, which hear it when the shell itself holds the focus.
    title: "Кируно"

    // Only the navigation the width asks for exists; the other is made when the width changes.
    readonly property Item navigation: root.wide ? rail.item : bar.item
    // The shown section's list, else its navigation button.
    readonly property Item focusTarget: {
        const page = pages.currentPage
        return page && page.focusTarget ? page.focusTarget
                                        : root.navigation ? root.navigation.currentButton : null
    }

    // F6: between the navigation and the page.
    Shortcut {
        sequence: "F6"
        enabled: root.visible
        onActivated: {
            const page = pages.currentPage
            if (!root.navigation)
                return
            if (root.navigation.activeFocus && page && page.focusTarget)
                page.focusTarget.forceActiveFocus(Qt.TabFocusReason)
            else if (root.navigation.currentButton)
                root.navigation.currentButton.forceActiveFocus(Qt.TabFocusReason)
        }
    }

    background: Rectangle {
        color: Theme.background
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        Loader {
            id: rail
            Layout.fillHeight: true
            active: root.wide
            visible: active
            sourceComponent: NavRail {
                objectName: "navRail"
                controller: root.controller
            }
        }
        Rectangle {
            Layout.fillHeight: true
            Layout.preferredWidth: 1
            visible: root.wide
            color: Theme.outlineVariant
        }

        StackLayout {
            id: pages
            objectName: "pages"

            // The SectionPage shown, once visited.
            readonly property Item currentPage: {
                const slot = slots.count > 0 ? slots.itemAt(pages.currentIndex) : null
                return slot ? slot.page : null
            }
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: root.controller.selectedIndex

            Repeater {
                id: slots
                model: root.controller.destinations.length
                delegate: Item {
                    id: slot
                    required property int index
                    property Item page: null

                    // Empty until the first visit; a new key replaces the root.
                    Repeater {
                        model: root.controller.visited[slot.index] ? [root.controller.pageKeys[slot.index]] : []
                        delegate: SectionPage {
                            Component.onCompleted: slot.page = this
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

    footer: Loader {
        id: bar
        active: !root.wide
        visible: active
        sourceComponent: NavBar {
            objectName: "navBar"
            controller: root.controller
        }
    }
}
