#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// What a key does to the current item of a list or grid, decided once for every list of the
// program (ListKeys.qml applies it to a view): the arrows, Home/End and Page Up/Down move the
// current item (in a grid by row and column), Shift with them extends the selection, Enter
// opens, Space toggles, Ctrl+A selects all, the Menu key and Shift+F10 open the item's menu.
class ListCursor : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    enum Command { None, Move, Extend, Open, Toggle, Menu, SelectAll };
    Q_ENUM(Command)

    using QObject::QObject;

    Q_INVOKABLE static ListCursor::Command command(int key, int modifiers);
    // Where a moving key puts the current index of count items laid out in columns, pageRows
    // of them in sight; current -1 (none yet) goes to the first. -1 when the key does not move
    // in this layout (Left and Right in a list).
    Q_INVOKABLE static int target(int key, int current, int count, int columns, int pageRows);
};
