// The profile section: the user with the rename button, storage, the entries to the account's
// screens, the WebDAV address, the server and sign-out. ProfilePage reads it all from the
// session and decides what is offered. Keys: arrows and Enter over the entries, F2 renames,
// F5 reads the session again.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kiruno

Page {
    id: root
    objectName: "profilePage"

    readonly property ProfilePage controller: ProfilePage {}

    title: "Профиль"
    readonly property Item focusTarget: root.controller.hasUser ? list : null

    Component.onCompleted: root.controller.shown()

    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_F5) {
            root.controller.pull()
            event.accepted = true
        } else if (event.key === Qt.Key_F2 && root.controller.hasUser) {
            root.controller.startRename()
            event.accepted = true
        }
    }

    background: Rectangle {
        color: Theme.background
    }

    header: ToolBar {
        objectName: "appBar"
        visible: root.controller.hasUser
        Material.background: Theme.background
        Material.foreground: Theme.onSurface
        Material.elevation: 0

        Label {
            objectName: "title"
            anchors.verticalCenter: parent.verticalCenter
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 16
            text: root.title
            font.pixelSize: 22
            elide: Text.ElideRight
        }
    }

    ListView {
        id: list
        objectName: "profileList"

        // The entry under the keyboard, kept by key when entries come and go: the index moves
        // while the new entries arrive and is put back after.
        property string currentKey
        property bool replacing: false

        function placeKey() {
            list.replacing = false
            const entries = root.controller.entries
            for (let i = 0; i < entries.length; ++i) {
                if (entries[i].key === list.currentKey) {
                    keys.place(i)
                    return
                }
            }
            keys.ensureCurrent()
        }

        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width, 760)
        visible: root.controller.hasUser
        clip: true
        focus: true
        activeFocusOnTab: true
        keyNavigationEnabled: false
        // Pulled even when shorter than the page.
        flickableDirection: Flickable.VerticalFlick
        boundsBehavior: Flickable.DragAndOvershootBounds
        model: root.controller.entries
        ScrollBar.vertical: ScrollBar {}
        Accessible.role: Accessible.List
        Accessible.name: root.title
        Keys.onPressed: (event) => keys.handle(event)
        onCurrentIndexChanged: {
            const entries = root.controller.entries
            if (!list.replacing && list.currentIndex >= 0 && list.currentIndex < entries.length)
                list.currentKey = entries[list.currentIndex].key
        }

        ListKeys {
            id: keys
            view: list
            onActivated: (index) => root.controller.activate(root.controller.entries[index].key)
        }
        Connections {
            target: root.controller
            function onEntriesAboutToChange() { list.replacing = true }
            function onEntriesChanged() { Qt.callLater(list.placeKey) }
        }

        header: ProfileHeader {
            width: list.width
            controller: root.controller
        }

        delegate: ItemDelegate {
            id: row
            required property int index
            required property var modelData

            readonly property color tint: row.modelData.danger ? Theme.error : Theme.onSurface

            objectName: "entry_" + row.modelData.key
            width: list.width
            implicitHeight: (row.modelData.subtitle !== "" ? 72 : 56) + line.height
            topPadding: line.height
            leftPadding: 16
            rightPadding: 16
            focusPolicy: Qt.NoFocus
            hoverEnabled: row.modelData.tappable
            Accessible.role: Accessible.ListItem
            Accessible.name: row.modelData.title
            Accessible.description: row.modelData.subtitle
            Accessible.focusable: true
            Keys.onPressed: (event) => keys.handle(event)
            onClicked: {
                list.currentIndex = row.index
                root.controller.activate(row.modelData.key)
            }

            FocusRing {
                shown: row.activeFocus
            }

            Rectangle {
                id: line
                anchors.top: parent.top
                width: parent.width
                height: row.modelData.divider ? 1 : 0
                color: Theme.outlineVariant
            }

            contentItem: RowLayout {
                spacing: 16

                AppIcon {
                    Layout.alignment: Qt.AlignVCenter
                    icon: row.modelData.icon
                    color: row.modelData.danger ? Theme.error : Theme.outline
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignVCenter
                    spacing: 2
                    Label {
                        objectName: "titleLabel"
                        Layout.fillWidth: true
                        text: row.modelData.title
                        textFormat: Text.PlainText
                        font.pixelSize: 16
                        color: row.tint
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    Label {
                        objectName: "subtitleLabel"
                        Layout.fillWidth: true
                        visible: row.modelData.subtitle !== ""
                        text: row.modelData.subtitle
                        textFormat: Text.PlainText
                        font.pixelSize: 14
                        color: Theme.outline
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                }
                AppIcon {
                    objectName: "trailingIcon"
                    Layout.alignment: Qt.AlignVCenter
                    visible: row.modelData.trailing !== ""
                    icon: row.modelData.trailing === "copy" ? "content-copy"
                          : row.modelData.trailing === "chevron" ? "chevron-right" : ""
                    size: 20
                    color: Theme.outline
                }
            }
        }
    }

    PullRefresh {
        anchors.top: list.top
        anchors.left: list.left
        anchors.right: list.right
        flickable: list
        onRefresh: root.controller.pull()
    }
}
