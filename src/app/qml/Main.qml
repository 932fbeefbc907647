// The application window: the root switch between splash, connect screen and home shell,
// the navigator for pushed screens, and the message bar host.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Kiruno

ApplicationWindow {
    id: window

    // Shown by the program once the scene is ready.
    visible: false
    x: 10
    y: 10
    width: 1280
    height: 800
    title: "Кируно"
    color: Theme.background

    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.primary: Theme.primary
    Material.accent: Theme.primary
    Material.background: Theme.background

    Component.onCompleted: AppSession.startLoad()

    StackView {
        id: navigator
        objectName: "navigator"
        anchors.fill: parent
        initialItem: RootSwitch {}
    }

    Connections {
        target: Navigator
        function onPopToFirstRequested() {
            navigator.pop(null)
        }
        function onPopRequested() {
            if (navigator.depth > 1)
                navigator.pop()
        }
        function onPushRequested(screen, properties) {
            navigator.push("qrc:/qt/qml/Kiruno/" + screen + ".qml", properties)
        }
    }

    DialogHost {
        anchors.fill: parent
    }

    SnackBarHost {
        anchors.fill: parent
    }
}
