// One icon of the set in assets/icons, tinted with `color`.
// The SVGs are single-colour black; IconImage (QtQuick.Controls.impl) repaints their
// alpha with `color`, so one file serves every theme. Buttons take the same files
// through `icon.source` and Qt recolours them with `icon.color` (default: the text colour).
import QtQuick
import QtQuick.Controls.impl

IconImage {
    id: root

    // Icon name, e.g. "folder" (a file assets/icons/<name>.svg).
    property string icon
    property real size: 24

    source: icon === "" ? "" : "qrc:/qt/qml/Kiruno/assets/icons/" + icon + ".svg"
    width: size
    height: size
    sourceSize.width: size
    sourceSize.height: size
    fillMode: Image.PreserveAspectFit
}
