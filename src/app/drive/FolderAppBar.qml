// The app bar of a folder page: title, search, refresh, uploads, home and the view menu; in
// selection mode the selection bar with its actions instead.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kiruno

ToolBar {
    id: bar

    required property FolderPage controller

    Material.background: bar.controller.selectionMode ? Theme.primaryContainer : Theme.background
    Material.foreground: Theme.onSurface
    Material.elevation: 0

    // The first control of the bar, where F6 brings the keyboard.
    function firstControl() {
        if (bar.controller.selectionMode)
            return clearSelectionButton
        return bar.controller.showBack ? backButton : searchButton
    }

    component BarButton: ToolButton {
        property string tip
        ToolTip.visible: hovered
        ToolTip.text: tip
        Accessible.name: tip
    }

    // A row of the view menu with a tick when it is the current choice; screen readers hear
    // it as a checked item. Not a checkable button: a click chooses, it never unticks.
    component TickItem: MenuItem {
        id: tickItem
        property bool ticked
        implicitHeight: 48
        Accessible.name: text
        Accessible.checkable: true
        Accessible.checked: tickItem.ticked
        contentItem: Row {
            spacing: 12
            leftPadding: 4
            Item {
                width: 20
                height: 20
                anchors.verticalCenter: parent.verticalCenter
                AppIcon {
                    visible: tickItem.ticked
                    icon: "check"
                    size: 20
                    color: Theme.primary
                }
            }
            Label {
                anchors.verticalCenter: parent.verticalCenter
                text: tickItem.text
            }
        }
    }

    RowLayout {
        objectName: "normalBar"
        anchors.fill: parent
        anchors.leftMargin: 4
        anchors.rightMargin: 4
        spacing: 0
        visible: !bar.controller.selectionMode

        BarButton {
            id: backButton
            objectName: "backButton"
            visible: bar.controller.showBack
            icon.source: "qrc:/qt/qml/Kiruno/assets/icons/arrow-back.svg"
            tip: "Назад"
            onClicked: bar.controller.back()
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 12
            spacing: 0
            Label {
                objectName: "title"
                Layout.fillWidth: true
                text: bar.controller.title
                textFormat: Text.PlainText
                font.pixelSize: 22
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Label {
                objectName: "subtitle"
                Layout.fillWidth: true
                visible: text !== ""
                text: bar.controller.subtitle
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: Theme.outline
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
        BarButton {
            id: searchButton
            objectName: "searchButton"
            icon.source: "qrc:/qt/qml/Kiruno/assets/icons/search.svg"
            tip: "Поиск"
            onClicked: bar.controller.openSearch()
        }
        BarButton {
            id: refreshButton
            objectName: "refreshButton"
            icon.source: "qrc:/qt/qml/Kiruno/assets/icons/refresh.svg"
            tip: "Обновить"
            onClicked: bar.controller.load()
        }
        UploadsButtonView {}
        BarButton {
            objectName: "homeButton"
            visible: bar.controller.showHome
            icon.source: "qrc:/qt/qml/Kiruno/assets/icons/home.svg"
            tip: "На главную"
            onClicked: bar.controller.goHome()
        }
        BarButton {
            id: viewButton
            objectName: "viewButton"
            icon.source: "qrc:/qt/qml/Kiruno/assets/icons/sort.svg"
            tip: "Вид и сортировка"
            onClicked: bar.made(viewMenu).popup(viewButton, 0, viewButton.height)
        }
    }

    RowLayout {
        objectName: "selectionBar"
        anchors.fill: parent
        anchors.leftMargin: 4
        anchors.rightMargin: 4
        spacing: 0
        visible: bar.controller.selectionMode

        BarButton {
            id: clearSelectionButton
            objectName: "clearSelectionButton"
            icon.source: "qrc:/qt/qml/Kiruno/assets/icons/close.svg"
            tip: "Снять выделение"
            onClicked: bar.controller.clearSelection()
        }
        Label {
            objectName: "selectionTitle"
            Layout.fillWidth: true
            Layout.leftMargin: 12
            text: bar.controller.selectionTitle
            font.pixelSize: 22
            elide: Text.ElideRight
        }
        BarButton {
            objectName: "selectAllButton"
            icon.source: "qrc:/qt/qml/Kiruno/assets/icons/select-all.svg"
            tip: "Выбрать всё"
            onClicked: bar.controller.selectAll()
        }
        BarButton {
            objectName: "shareButton"
            visible: bar.controller.singleSelection
            icon.source: "qrc:/qt/qml/Kiruno/assets/icons/link.svg"
            tip: "Поделиться"
            onClicked: bar.controller.actOnSelection("share")
        }
        BarButton {
            objectName: "moveButton"
            icon.source: "qrc:/qt/qml/Kiruno/assets/icons/drive-file-move.svg"
            tip: "Переместить"
            onClicked: bar.controller.actOnSelection("move")
        }
        BarButton {
            objectName: "deleteButton"
            icon.source: "qrc:/qt/qml/Kiruno/assets/icons/trash.svg"
            tip: "Удалить"
            onClicked: bar.controller.actOnSelection("delete")
        }
        BarButton {
            id: moreButton
            objectName: "moreButton"
            icon.source: "qrc:/qt/qml/Kiruno/assets/icons/more-vert.svg"
            tip: "Ещё"
            onClicked: bar.made(moreMenu).show(moreButton, 0, moreButton.height, bar.controller.selectionMenu())
        }
    }

    // The menus are made when first opened, as the page's own are.
    function made(loader) {
        loader.active = true
        return loader.item
    }

    Loader {
        id: viewMenu
        active: false
        sourceComponent: Menu {
            objectName: "viewMenu"
            // Its name for screen readers.
            title: "Вид и сортировка"

            TickItem {
                text: "По имени"
                ticked: bar.controller.sort === FolderPage.ByName
                onTriggered: bar.controller.setSort(FolderPage.ByName)
            }
            TickItem {
                text: "Сначала новые"
                ticked: bar.controller.sort === FolderPage.ByDate
                onTriggered: bar.controller.setSort(FolderPage.ByDate)
            }
            TickItem {
                text: "Сначала большие"
                ticked: bar.controller.sort === FolderPage.BySize
                onTriggered: bar.controller.setSort(FolderPage.BySize)
            }
            MenuSeparator {}
            TickItem {
                text: "Плитка"
                ticked: bar.controller.grid
                onTriggered: bar.controller.setGrid(true)
            }
            TickItem {
                text: "Список"
                ticked: !bar.controller.grid
                onTriggered: bar.controller.setGrid(false)
            }
        }
    }

    Loader {
        id: moreMenu
        active: false
        sourceComponent: FolderActionMenu {
            objectName: "moreMenu"
            onFinished: (act) => bar.controller.actOnSelection(act)
        }
    }
}
