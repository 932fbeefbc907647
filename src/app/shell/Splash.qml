// Shown while the stored session loads: the logo, centred.
import QtQuick

Item {
    objectName: "splash"

    Image {
        anchors.centerIn: parent
        width: 96
        height: 96
        sourceSize.width: 192
        sourceSize.height: 192
        source: "qrc:/qt/qml/Kiruno/assets/logo.png"
        fillMode: Image.PreserveAspectFit
        smooth: true
    }
}
