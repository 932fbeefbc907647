// The profile section: the user with the rename button, storage, the entries to the account's
// screens, the WebDAV address, the server and sign-out. ProfilePage reads it all from the
// session and decides what is offered. Keys: arrows and Enter over the entries, F2 renames,
// F5 reads the session again.
import QtQuick
import QtQuick.Controls
import Kiruno

ScreenFrame {
    id: root
    objectName: "profilePage"

    readonly property ProfilePage controller: ProfilePage {}

    title: "Профиль"
    barVisible: root.controller.hasUser
    readonly property Item focusTarget: root.controller.hasUser ? list : null

    Component.onCompleted: root.controller.shown()
    onReload: root.controller.pull()

    onKeyPressed: (event) => {
        if (event.key === Qt.Key_F2 && root.controller.hasUser) {
            root.controller.startRename()
            event.accepted = true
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

        delegate: EntryRow {
            id: row
            required property int index
            required property var modelData

            objectName: "entry_" + row.modelData.key
            width: list.width
            rowHeight: row.modelData.subtitle !== "" ? 72 : 56
            rightPadding: 16
            hoverEnabled: row.modelData.tappable
            title: row.modelData.title
            subtitle: row.modelData.subtitle
            titleColor: row.modelData.danger ? Theme.error : Theme.onSurface
            iconName: row.modelData.icon
            iconSize: 24
            iconColor: row.modelData.danger ? Theme.error : Theme.outline
            divider: row.modelData.divider
            Keys.onPressed: (event) => keys.handle(event)
            onClicked: {
                list.currentIndex = row.index
                root.controller.activate(row.modelData.key)
            }
            trailing: [
                AppIcon {
                    objectName: "trailingIcon"
                    visible: row.modelData.trailing !== ProfilePage.NoTrailing
                    icon: row.modelData.trailing === ProfilePage.Copy ? "content-copy"
                          : row.modelData.trailing === ProfilePage.Chevron ? "chevron-right" : ""
                    size: 20
                    color: Theme.outline
                }
            ]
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
