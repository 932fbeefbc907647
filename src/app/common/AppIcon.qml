// One icon of the set in assets/icons, tinted with `color`.
// The SVGs are single-colour black and are recoloured at run time, so one file serves every
// theme: here by the engine's icon provider (IconProvider), which draws each icon, colour
// and size once for every item that shows it. Buttons take the same files through
// `icon.source` and Qt recolours them with `icon.color` (default: the text colour).
import QtQuick

Image {
    id: root

    // Icon name, e.g. "folder" (a file assets/icons/<name>.svg).
    property string icon
    property real size: 24
    // Transparent: drawn as the file has it (black).
    property color color: "transparent"

    // "#aarrggbb" when the colour is not opaque, "#rrggbb" otherwise.
    source: icon === "" ? "" : "image://icon/" + icon + "/" + String(root.color).substring(1)
    width: size
    height: size
    sourceSize.width: size
    sourceSize.height: size
    fillMode: Image.PreserveAspectFit
}
