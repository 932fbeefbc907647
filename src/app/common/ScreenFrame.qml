// The frame of every section and pushed screen: the app bar (the way back on a pushed screen,
// what leads the title, the title and the screen's actions, the uploads button last among
// them), what stands under the bar (tabs, a progress line) and the body, which is the frame's
// content. F5 anywhere on the screen asks for a reload.
//     ScreenFrame { id: root; title: "…"; back: true; onReload: …; actions: [ToolButton { … }, UploadsButtonView {}]
//                   LoadedBody { anchors.fill: parent; … } }
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kiruno

Page {
    id: frame

    // A pushed screen: "Назад" before the title pops it (or asks backRequested first).
    property bool back: false
    // Handle backRequested instead of popping.
    property bool popsOnBack: true
    property bool barVisible: true
    property color barColor: Theme.background
    // Items before the title (a selection's close button), after it (the screen's actions),
    // and under the bar across the whole width.
    property alias leading: leadingRow.data
    property alias actions: actionRow.data
    property alias below: belowColumn.data
    readonly property Item backButton: backButton

    signal reload
    signal backRequested
    // A key nothing inside the screen took, other than F5: for the screen's own keys.
    signal keyPressed(var event)

    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_F5 && !(event.modifiers & (Qt.ControlModifier | Qt.AltModifier))) {
            frame.reload()
            event.accepted = true
        } else {
            frame.keyPressed(event)
        }
    }

    background: Rectangle {
        color: Theme.background
    }

    header: Column {
        visible: frame.barVisible

        ToolBar {
            objectName: "appBar"
            width: parent.width
            visible: frame.barVisible
            Material.background: frame.barColor
            Material.foreground: Theme.onSurface
            Material.elevation: 0

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 4
                anchors.rightMargin: 4
                spacing: 0

                ToolButton {
                    id: backButton
                    objectName: "backButton"
                    visible: frame.back
                    icon.source: "qrc:/qt/qml/Kiruno/assets/icons/arrow-back.svg"
                    ToolTip.visible: hovered
                    ToolTip.text: "Назад"
                    Accessible.name: "Назад"
                    onClicked: {
                        frame.backRequested()
                        if (frame.popsOnBack)
                            Navigator.pop()
                    }
                }
                RowLayout {
                    id: leadingRow
                    spacing: 0
                    visible: children.length > 0
                }
                Label {
                    objectName: "title"
                    Layout.fillWidth: true
                    Layout.leftMargin: frame.back || leadingRow.visibleChildren.length > 0 ? 8 : 12
                    text: frame.title
                    font.pixelSize: 22
                    elide: Text.ElideRight
                }
                RowLayout {
                    id: actionRow
                    spacing: 0
                }
            }
        }
        Column {
            id: belowColumn
            width: parent.width
        }
    }
}
