// A text field with a leading icon and a label above it; the label is its accessible name.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kiruno

ColumnLayout {
    id: root

    property string icon
    property string label
    property alias text: field.text
    property alias placeholderText: field.placeholderText
    property alias echoMode: field.echoMode
    property alias inputMethodHints: field.inputMethodHints
    readonly property alias input: field

    signal textEdited
    signal accepted

    spacing: 2

    Label {
        text: root.label
        font.pixelSize: 12
        color: field.activeFocus ? Theme.primary : Theme.outline
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: 8

        AppIcon {
            icon: root.icon
            size: 22
            color: field.activeFocus ? Theme.primary : Theme.outline
        }
        TextField {
            id: field
            Layout.fillWidth: true
            topPadding: 8
            bottomPadding: 8
            selectByMouse: true
            Accessible.name: root.label
            onTextEdited: root.textEdited()
            onAccepted: root.accepted()
        }
    }
}
