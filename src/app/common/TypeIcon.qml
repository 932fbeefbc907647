// The file-kind icon of an entry, centred, in the kind's colour.
// How icons are tinted everywhere: the SVGs in assets/icons are drawn in plain black and
// recoloured at run time, either by AppIcon (the engine's icon provider, its `color`) for a
// bare icon, or by a Button's `icon.source` + `icon.color`.
import QtQuick
import Kiruno

Item {
    id: root

    // An entry map (entryToVariant).
    property var entry: ({})
    property real size: 24

    readonly property var kind: FileKindIcon.of(root.entry)

    implicitWidth: size
    implicitHeight: size

    AppIcon {
        anchors.centerIn: parent
        icon: root.kind.icon
        size: root.size
        color: root.kind.color
    }
}
