// Splash while the stored session loads, then the connect screen or the home shell.
import QtQuick
import Kiruno

Loader {
    id: root
    objectName: "rootSwitch"

    sourceComponent: AppSession.loading ? splash
                                        : AppSession.signedIn ? home : connect

    Component {
        id: splash
        Splash {}
    }
    Component {
        id: connect
        ConnectScreenView {}
    }
    Component {
        id: home
        HomeShellView {}
    }
}
