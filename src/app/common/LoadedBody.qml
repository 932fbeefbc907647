// The body of a list screen in the state its LoadState names: a spinner, the load error with
// a retry, the empty placeholder or the caller's list. Every state can be pulled down to reload.
import QtQuick
import QtQuick.Controls
import Kiruno

Item {
    id: body

    required property LoadState loadState
    // What the body shows; a screen with a rule of its own binds it.
    property int status: body.loadState.status
    // The placeholder of an empty list.
    property string emptyIcon
    property string emptyTitle
    property string emptyMessage
    // The list of the Ready state: a Flickable, sized by the body.
    property Component list

    signal reload

    // Where the keyboard focus goes: the list (its current item) or the retry button.
    readonly property Item focusTarget: loader

    Loader {
        id: loader
        objectName: "bodyLoader"
        anchors.fill: parent
        focus: true
        // Indexed by LoadState.Status: Loading, Failed, Empty, Ready.
        sourceComponent: [spinner, failure, empty, body.list][body.status]
    }

    PullRefresh {
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        flickable: loader.item
        onRefresh: body.reload()
    }

    Component {
        id: spinner
        Flickable {
            objectName: "spinnerBody"
            contentWidth: width
            contentHeight: height
            flickableDirection: Flickable.VerticalFlick
            boundsBehavior: Flickable.DragAndOvershootBounds

            BusyIndicator {
                objectName: "spinner"
                anchors.centerIn: parent
                running: true
            }
        }
    }

    Component {
        id: failure
        Flickable {
            id: flick
            objectName: "errorBody"
            contentWidth: width
            contentHeight: 420
            flickableDirection: Flickable.VerticalFlick
            boundsBehavior: Flickable.DragAndOvershootBounds

            ErrorView {
                objectName: "errorView"
                width: flick.width
                height: 420
                interactive: false
                message: body.loadState.error
                onRetry: body.reload()
            }
        }
    }

    Component {
        id: empty
        Flickable {
            id: flick
            objectName: "emptyBody"
            contentWidth: width
            contentHeight: 420
            flickableDirection: Flickable.VerticalFlick
            boundsBehavior: Flickable.DragAndOvershootBounds

            EmptyState {
                objectName: "emptyState"
                width: flick.width
                height: 420
                interactive: false
                icon: body.emptyIcon
                title: body.emptyTitle
                message: body.emptyMessage
            }
        }
    }
}
