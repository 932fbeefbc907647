// A dialog that answers whatever the test puts in `answer`.
import QtQuick
import QtQuick.Controls

Dialog {
    objectName: "glueTestDialog"

    property var answer
    property string label

    anchors.centerIn: Overlay.overlay
    modal: true
    title: label
}
