// A modal dialog of the program. Its panel is drawn without Material's elevation shader, which
// the software renderer (machines without usable GPU drivers) cannot show: there the panel
// would vanish and leave the texts floating over the dimmed page.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Kiruno

Dialog {
    id: control

    background: Rectangle {
        color: control.Material.dialogColor
        radius: 4
        border.width: 1
        border.color: Theme.outlineVariant
    }
}
