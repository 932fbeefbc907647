// Stands in for a picture the server has none of (or could not give): the kind icon, a
// note and an open button.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Kiruno

Column {
    id: root

    // An entry map (entryToVariant).
    property var entry: ({})

    signal openRequested()

    spacing: 12

    TypeIcon {
        objectName: "kindIcon"
        anchors.horizontalCenter: parent.horizontalCenter
        entry: root.entry
        size: 96
    }
    Label {
        objectName: "noPreviewText"
        anchors.horizontalCenter: parent.horizontalCenter
        text: "Нет предпросмотра"
        color: "white"
        opacity: 0.7
    }
    FilledButton {
        objectName: "openButton"
        anchors.horizontalCenter: parent.horizontalCenter
        text: "Открыть"
        icon.source: "qrc:/qt/qml/Kiruno/assets/icons/open-in-new.svg"
        onClicked: root.openRequested()
    }
}
