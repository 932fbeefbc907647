#pragma once

#include <QAbstractItemModel>
#include <QStringList>

namespace testsupport {

// One role of every row, as text: what a list shows, top to bottom.
inline QStringList column(const QAbstractItemModel *model, int role) {
    QStringList out;
    for (int row = 0; row < model->rowCount(); ++row)
        out.append(model->index(row, 0).data(role).toString());
    return out;
}

} // namespace testsupport
