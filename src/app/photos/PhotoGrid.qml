// The timeline's grid: one list over the controller's rows (a month heading, or a row of
// square cells), so only the rows in sight exist however many photos are loaded. The keyboard
// has a current photo: the arrows move it by cell and by row across the headings, Home/End
// and Page Up/Down as in every list (ListCursor's keys), Enter opens the viewer on it.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Kiruno

ListView {
    id: view
    objectName: "photoGrid"

    required property PhotosPage controller
    readonly property PhotoRowList timeline: view.controller.timeline
    // Index of the photo under the keyboard among every loaded photo; -1 before any.
    property int currentPhoto: -1
    // Its path, to find it again after a reload.
    property string currentPath

    clip: true
    focus: true
    activeFocusOnTab: true
    keyNavigationEnabled: false
    highlightFollowsCurrentItem: false
    reuseItems: true
    flickableDirection: Flickable.VerticalFlick
    boundsBehavior: Flickable.DragAndOvershootBounds
    model: view.timeline
    ScrollBar.vertical: ScrollBar {}
    Accessible.role: Accessible.List
    Accessible.name: "Фото"

    function pageRows() {
        const rowHeight = view.controller.cellSize + 2
        return rowHeight > 0 ? Math.max(1, Math.floor(view.height / rowHeight)) : 1
    }

    // Makes photo i current and scrolls its row into sight.
    function place(i) {
        const row = view.timeline.rowOfItem(i)
        if (row < 0)
            return
        view.currentPhoto = i
        view.currentPath = view.timeline.pathAt(i)
        view.currentIndex = row
        view.positionViewAtIndex(row, ListView.Contain)
    }

    // The current photo's row becomes the view's current item (which takes the focus) without
    // scrolling; the first photo when none is current yet.
    function follow() {
        if (view.timeline.itemCount === 0) {
            view.currentPhoto = -1
            view.currentIndex = -1
            return
        }
        let i = view.currentPath !== "" ? view.timeline.indexOfPath(view.currentPath) : -1
        if (i < 0)
            i = Math.max(0, Math.min(view.currentPhoto, view.timeline.itemCount - 1))
        view.currentPhoto = i
        view.currentPath = view.timeline.pathAt(i)
        view.currentIndex = view.timeline.rowOfItem(i)
    }

    function handle(event) {
        const command = ListCursor.command(event.key, event.modifiers)
        if (command === ListCursor.Move || command === ListCursor.Extend) {
            const next = view.timeline.target(event.key, view.currentPhoto, view.pageRows())
            if (next < 0)
                return
            view.place(next)
            event.accepted = true
        } else if (command === ListCursor.Open && view.currentPhoto >= 0) {
            view.controller.open(view.currentPhoto)
            event.accepted = true
        }
    }

    // The next page when near the end; also when a page leaves the end in sight.
    function checkEnd() {
        view.controller.scrolled(view.contentY - view.originY, view.contentHeight - view.height)
    }

    Keys.onPressed: (event) => view.handle(event)
    onContentYChanged: view.checkEnd()
    onContentHeightChanged: view.checkEnd()
    Component.onCompleted: view.follow()

    Connections {
        target: view.timeline
        function onModelReset() { view.follow() }
        function onRowsInserted() {
            if (view.currentPhoto < 0)
                view.follow()
        }
    }

    delegate: FocusScope {
        id: row

        // Set while the row waits in the reuse pool: its cells let their pictures go, so
        // requests for rows scrolled away stop and no picture outlives its photo.
        property bool pooled: false

        required property int index
        required property bool header
        required property string label
        required property var cells

        width: view.width
        height: row.header ? heading.implicitHeight + 28 : view.controller.cellSize + 2

        ListView.onPooled: row.pooled = true
        ListView.onReused: row.pooled = false

        Label {
            id: heading
            objectName: "monthHeading"
            x: 16
            y: 20
            width: row.width - 32
            visible: row.header
            text: row.label
            textFormat: Text.PlainText
            font.pixelSize: 16
            font.weight: Font.Medium
            elide: Text.ElideRight
            Accessible.role: Accessible.Heading
            Accessible.name: row.label
        }

        Row {
            visible: !row.header
            spacing: 2

            // As many cells as a row holds, kept when the row is reused for another, a heading
            // too: a row passed between headings and photos never makes or drops cells while
            // scrolling. A short last row and a heading leave them hidden.
            Repeater {
                model: view.timeline.columns

                delegate: Item {
                    id: cell

                    required property int index
                    readonly property var photo: cell.index < row.cells.length ? row.cells[cell.index] : null
                    readonly property int photoIndex: cell.photo ? cell.photo.index : -1
                    readonly property string url: cell.photo ? cell.photo.url : ""

                    objectName: "photoCell"
                    width: view.controller.cellSize
                    height: view.controller.cellSize
                    visible: cell.photo !== null
                    focus: cell.photoIndex >= 0 && cell.photoIndex === view.currentPhoto
                    Accessible.role: Accessible.ListItem
                    Accessible.name: cell.photo ? cell.photo.name : ""
                    Accessible.focusable: true
                    Accessible.onPressAction: view.controller.open(cell.photoIndex)

                    Rectangle {
                        anchors.fill: parent
                        color: Theme.secondaryContainer
                    }

                    ThumbImage {
                        id: picture
                        objectName: "thumbImage"
                        anchors.fill: parent
                        source: row.pooled ? "" : cell.url
                        // Twice the largest cell, never the picture's own size.
                        decodeWidth: 300
                        // Only this photo's own picture: a row reused for other photos keeps
                        // the previous one until the new one is decoded, and a cell must never
                        // show one photo while standing for another.
                        visible: cell.url !== "" && picture.status === ThumbImage.Ready
                    }

                    TypeIcon {
                        objectName: "typeIcon"
                        anchors.centerIn: parent
                        visible: !picture.visible
                        // A cell carries the name and type its kind icon reads.
                        entry: cell.photo ?? ({})
                        size: 32
                    }

                    AppIcon {
                        objectName: "playMark"
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        anchors.margins: 4
                        visible: cell.photo !== null && cell.photo.video
                        // No icon file read for the cells that show none.
                        icon: visible ? "play-circle" : ""
                        size: 22
                        color: "white"
                    }

                    FocusRing {
                        shown: cell.activeFocus
                    }

                    TapHandler {
                        onTapped: {
                            view.place(cell.photoIndex)
                            view.forceActiveFocus()
                            view.controller.open(cell.photoIndex)
                        }
                    }
                }
            }
        }
    }

    footer: Item {
        width: view.width
        height: column.height + 32

        Column {
            id: column
            width: parent.width

            Item {
                width: parent.width
                height: 96
                visible: view.controller.loading

                BusyIndicator {
                    objectName: "pageSpinner"
                    anchors.centerIn: parent
                    running: parent.visible
                }
            }

            Item {
                width: parent.width
                height: 56
                visible: view.controller.showRetry

                Button {
                    objectName: "moreRetry"
                    anchors.centerIn: parent
                    flat: true
                    text: "Не удалось загрузить остальные фото. Повторить"
                    icon.source: "qrc:/qt/qml/Kiruno/assets/icons/refresh.svg"
                    onClicked: view.controller.loadMore()
                }
            }
        }
    }
}
