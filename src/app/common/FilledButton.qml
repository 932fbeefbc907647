// The filled button of every screen and dialog: the primary colour (or the error colour when
// `danger`) with its own on-colour for text and icon, readable in both schemes. Material's
// highlighted button ignores a foreground of ours and draws white, too pale on the dark
// scheme's light primary.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Controls.Material
import Kiruno

Button {
    id: control

    property bool danger: false
    readonly property color textColor: !enabled ? Theme.onSurfaceDisabled
                                                : danger ? Theme.onError : Theme.onPrimary

    highlighted: true
    Material.background: danger ? Theme.error : Theme.primary
    icon.color: textColor
    Accessible.name: text

    contentItem: IconLabel {
        spacing: control.spacing
        mirrored: control.mirrored
        display: control.display
        icon: control.icon
        text: control.text
        font: control.font
        color: control.textColor
    }
}
