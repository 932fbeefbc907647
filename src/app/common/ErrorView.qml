// A failed load: the failure text and a retry button. Handle `onRetry` to reload.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

EmptyState {
    id: root

    signal retry

    icon: "cloud-off"
    title: "Не удалось загрузить"
    action: Component {
        FilledButton {
            objectName: "retryButton"
            focus: true
            text: "Повторить"
            icon.source: "qrc:/qt/qml/Kiruno/assets/icons/refresh.svg"
            onClicked: root.retry()
        }
    }
}
