// One message bar at the bottom of the window, optionally with one action button at its end;
// destroys itself after its exit animation.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Kiruno

Rectangle {
    id: bar
    objectName: "snackBar"

    property string text
    property bool error: false
    // 0: stays until dismissed.
    property int durationMs: 3000
    property bool leaving: false
    // The action button's label; none without one. Pressing it runs Messenger's action actionId.
    property string actionLabel
    property int actionId: 0

    function dismiss() {
        if (leaving)
            return
        leaving = true
        timer.stop()
        exit.start()
    }

    anchors.horizontalCenter: parent.horizontalCenter
    y: parent.height - height - 16
    width: Math.min(parent.width - 32,
                    Math.max(344, label.implicitWidth + 32
                                  + (action.visible ? action.implicitWidth + 8 : 0)))
    height: Math.max(48, label.implicitHeight + 28)
    radius: 4
    color: error ? "#B3261E" : Theme.inverseSurface
    opacity: 0
    scale: 0.9

    Label {
        id: label
        anchors.left: parent.left
        anchors.right: action.visible ? action.left : parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.leftMargin: 16
        anchors.rightMargin: action.visible ? 8 : 16
        verticalAlignment: Text.AlignVCenter
        text: bar.text
        color: bar.error ? "#FFFFFF" : Theme.inverseOnSurface
        wrapMode: Text.Wrap
        font.pixelSize: 14
        Accessible.role: Accessible.AlertMessage
        Accessible.name: bar.text
    }

    Button {
        id: action
        objectName: "snackAction"
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        visible: bar.actionLabel !== ""
        // A bar on its way out no longer acts.
        enabled: !bar.leaving
        flat: true
        text: bar.actionLabel
        Material.foreground: Theme.primaryContainer
        Accessible.name: bar.actionLabel
        onClicked: {
            Messenger.triggerAction(bar.actionId)
            bar.dismiss()
        }
    }

    Timer {
        id: timer
        interval: bar.durationMs
        running: bar.durationMs > 0
        onTriggered: bar.dismiss()
    }

    ParallelAnimation {
        running: true
        NumberAnimation { target: bar; property: "opacity"; to: 1; duration: 150 }
        NumberAnimation { target: bar; property: "scale"; to: 1; duration: 150; easing.type: Easing.OutCubic }
    }

    SequentialAnimation {
        id: exit
        NumberAnimation { target: bar; property: "opacity"; to: 0; duration: 75 }
        ScriptAction { script: bar.destroy() }
    }
}
