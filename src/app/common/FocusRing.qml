// The ring around the control or item that has the keyboard focus, drawn over its content so
// a tinted (selected) item shows it too. Place it inside the item: `FocusRing { shown: … }`.
import QtQuick
import Kiruno

Rectangle {
    property bool shown: false

    anchors.fill: parent
    z: 100
    visible: shown
    color: "transparent"
    border.width: 2
    border.color: Theme.primary
}
