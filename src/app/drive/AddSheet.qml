// The add sheet of a folder page: upload files or a folder, or create a folder. `chosen` tells
// which (a FolderPage.Add); dismissing the sheet says nothing.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Kiruno

Drawer {
    id: sheet

    signal chosen(int answer)

    edge: Qt.BottomEdge
    width: parent ? parent.width : 0
    height: column.implicitHeight + 24
    modal: true
    // Takes the keyboard, so Escape closes it and the arrows and Tab move between its rows.
    focus: true
    // Its name for screen readers.
    property string title: "Добавить"

    component SheetRow: ItemDelegate {
        id: sheetRow
        property string iconName
        width: column.width
        implicitHeight: 56
        leftPadding: 24
        Accessible.name: text
        Keys.onUpPressed: nextItemInFocusChain(false).forceActiveFocus(Qt.TabFocusReason)
        Keys.onDownPressed: nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
        contentItem: Row {
            spacing: 20
            AppIcon {
                anchors.verticalCenter: parent.verticalCenter
                icon: sheetRow.iconName
                color: Theme.onSurface
            }
            Label {
                anchors.verticalCenter: parent.verticalCenter
                text: sheetRow.text
                font.pixelSize: 16
            }
        }
    }

    Column {
        id: column
        width: parent.width
        topPadding: 12

        SheetRow {
            objectName: "uploadFilesItem"
            focus: true
            text: "Загрузить файлы"
            iconName: "upload"
            onClicked: {
                sheet.close()
                sheet.chosen(FolderPage.UploadFiles)
            }
        }
        SheetRow {
            objectName: "uploadFolderItem"
            text: "Загрузить папку"
            iconName: "drive-folder-upload"
            onClicked: {
                sheet.close()
                sheet.chosen(FolderPage.UploadFolder)
            }
        }
        SheetRow {
            objectName: "newFolderItem"
            text: "Новая папка"
            iconName: "create-new-folder"
            onClicked: {
                sheet.close()
                sheet.chosen(FolderPage.NewFolder)
            }
        }
    }
}
