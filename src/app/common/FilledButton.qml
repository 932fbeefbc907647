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

    readonly property color fill: danger ? Theme.error : Theme.primary

    highlighted: true
    Material.background: fill
    icon.color: textColor
    Accessible.name: text

    // Drawn here rather than by Material, whose highlighted button needs a shader the software
    // renderer cannot show.
    background: Rectangle {
        implicitWidth: 64
        implicitHeight: control.Material.buttonHeight
        radius: 4
        color: !control.enabled ? Theme.disabledContainer
                                : control.down ? Qt.darker(control.fill, 1.12)
                                               : control.hovered || control.visualFocus
                                                 ? Qt.lighter(control.fill, 1.06) : control.fill
    }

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
