// Shown while the stored session loads: the logo, centred.
import QtQuick

Item {
    objectName: "splash"

    Image {
        anchors.centerIn: parent
        width: 96
        height: 96
        // The size shown: Qt decodes it at that size times the screen's scale.
        sourceSize.width: 96
        sourceSize.height: 96
        source: "qrc:/qt/qml/Kiruno/assets/logo.png"
        fillMode: Image.PreserveAspectFit
        smooth: true
    }
}
