// The recently uploaded or changed files of the user, newest first as the server lists them.
// A row opens its file as the folder pages do.
import QtQuick
import QtQuick.Controls
import Kiruno

ScreenFrame {
    id: root
    objectName: "recentPage"

    readonly property RecentPage controller: RecentPage {}

    title: "Последние"
    readonly property Item focusTarget: body.focusTarget

    Component.onCompleted: root.controller.reload()
    onReload: root.controller.reload()

    // The entry menu of a row, over the row's middle.
    function showMenu(index, item, byKey) {
        entryMenu.path = root.controller.items.keyAt(index)
        entryMenu.show(item, item.width / 2, item.height / 2, root.controller.entryMenu(index), byKey)
    }

    FolderActionMenu {
        id: entryMenu
        objectName: "entryMenu"
        property string path
        onFinished: (act) => {
            if (act !== "")
                root.controller.act(entryMenu.path, act)
        }
    }

    actions: [
        ToolButton {
            objectName: "refreshButton"
            icon.source: "qrc:/qt/qml/Kiruno/assets/icons/refresh.svg"
            ToolTip.visible: hovered
            ToolTip.text: "Обновить"
            Accessible.name: "Обновить"
            onClicked: root.controller.reload()
        },
        UploadsButtonView {}
    ]

    LoadedBody {
        id: body
        objectName: "body"
        anchors.fill: parent
        focus: true
        loadState: root.controller.loadState
        emptyIcon: "history"
        emptyTitle: "Пока ничего нет"
        emptyMessage: "Здесь появятся файлы, которые вы недавно загрузили или изменили."
        onReload: root.controller.reload()
        list: Component {
            EntryList {
                id: view
                objectName: "recentList"
                model: root.controller.items
                Accessible.name: root.title
                onActivated: (index) => root.controller.open(index)
                onMenuRequested: (index, item) => root.showMenu(index, item, true)

                delegate: EntryRow {
                    id: row
                    required property int index
                    required entry
                    required property string name
                    required subtitle

                    width: view.width
                    rowHeight: 64
                    rightPadding: 16
                    title: row.name
                    thumbnail: true
                    Keys.onPressed: (event) => view.handleKey(event)
                    onClicked: {
                        view.currentIndex = row.index
                        root.controller.open(row.index)
                    }

                    // The right button opens the entry menu instead of counting as a click.
                    MouseArea {
                        anchors.fill: parent
                        acceptedButtons: Qt.RightButton
                        onClicked: {
                            view.currentIndex = row.index
                            root.showMenu(row.index, row, false)
                        }
                    }
                }
            }
        }
    }
}
