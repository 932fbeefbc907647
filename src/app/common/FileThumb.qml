// The best picture of an entry: a folder icon, the server's thumbnail, or the kind icon.
// The thumbnail fills this item's box, cropped, inside rounded corners of `radius`.
import QtQuick
import Kiruno

Item {
    id: root

    // An entry map (entryToVariant). A view whose model has the entry's parts as roles sets
    // folder, path, thumb, kindIcon and kindColor from them instead, which spares making and
    // reading a map for every entry it shows.
    property var entry: ({})
    // Edge in pixels of the thumbnail asked from the server.
    property int size: 256
    property real iconSize: 44
    property real radius: 0

    property bool folder: root.entry.dir === true
    property string path: root.entry.path ?? ""
    // The server has a thumbnail of it.
    property bool thumb: root.entry.thumb === true
    // "" when no picture is to be fetched (a folder, no thumbnail, or signed out).
    readonly property string thumbUrl: ThumbSource.available ? ThumbSource.url(root.path, root.folder, root.thumb, root.size) : ""
    readonly property var kind: FileKindIcon.of(root.entry)
    property string kindIcon: root.kind.icon
    property color kindColor: root.kind.color
    readonly property bool showsImage: !root.folder && root.thumbUrl !== "" && picture.status !== ThumbImage.Error

    AppIcon {
        objectName: "folderIcon"
        anchors.centerIn: parent
        visible: root.folder
        // Not loaded where hidden: a grid makes a screenful of these at once.
        icon: root.folder ? "folder-filled" : ""
        size: root.iconSize * 1.25
        color: Theme.primary
    }

    // The kind icon (what TypeIcon draws), bare: a grid makes a screenful of these at once.
    AppIcon {
        objectName: "typeIcon"
        anchors.centerIn: parent
        visible: !root.folder && !root.showsImage
        icon: root.folder ? "" : root.kindIcon
        size: root.iconSize
        color: root.kindColor
    }

    ThumbImage {
        id: picture
        objectName: "thumbImage"
        anchors.fill: parent
        visible: root.showsImage
        source: root.folder ? "" : root.thumbUrl
        decodeWidth: ThumbSource.decodeWidth(root.size)
        radius: root.radius
    }
}
