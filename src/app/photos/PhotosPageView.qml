// Every photo and video of the drive under month headings, newest first as the server lists
// them; more load as the end comes near, and a photo opens the viewer over all loaded ones.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kiruno

Page {
    id: root
    objectName: "photosPage"

    readonly property PhotosPage controller: PhotosPage {
        width: body.width
    }

    title: "Фото"
    readonly property Item focusTarget: body.focusTarget

    Component.onCompleted: root.controller.reload()

    // F5 reloads wherever the focus is on the page.
    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_F5) {
            root.controller.reload()
            event.accepted = true
        }
    }

    background: Rectangle {
        color: Theme.background
    }

    header: ToolBar {
        objectName: "appBar"
        Material.background: Theme.background
        Material.foreground: Theme.onSurface
        Material.elevation: 0

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 4
            spacing: 0

            Label {
                objectName: "title"
                Layout.fillWidth: true
                text: root.title
                font.pixelSize: 22
                elide: Text.ElideRight
            }
            UploadsButtonView {}
        }
    }

    LoadedBody {
        id: body
        objectName: "body"
        anchors.fill: parent
        focus: true
        loadState: root.controller.loadState
        status: root.controller.status
        emptyIcon: "photo-library"
        emptyTitle: "Фотографий пока нет"
        emptyMessage: "Загрузите снимки или включите автозагрузку — фото появятся здесь, по месяцам."
        onReload: root.controller.reload()
        list: Component {
            PhotoGrid {
                controller: root.controller
            }
        }
    }
}
