#pragma once

#include "uploadmanager.h"

#include <QAbstractListModel>
#include <QColor>
#include <QList>
#include <QtQml/qqmlregistration.h>

// The rows of the uploads page: one per task, newest first, as the queue stood at the last
// update. Rows are found again by task id, so a progress tick changes rows in place.
class UploadList : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by UploadsPage")

public:
    enum Role {
        NameRole = Qt::UserRole,
        KindIconRole,
        KindColorRole,
        ProgressRole,
        StatusTextRole,
        IsErrorRole,
        TrailingRole,
        TaskIdRole,
    };

    struct Row {
        quint64 taskId = 0;
        QString name;
        QString kindIcon;
        QColor kindColor;
        double progress = 0;
        QString statusText;
        bool isError = false;
        // "cancel", "done" or "retry": the control at the row's end.
        QString trailing;
    };

    using QAbstractListModel::QAbstractListModel;

    static Row rowOf(const UploadTask &task);

    // Takes a new snapshot of the queue.
    void update(const QList<UploadTaskPtr> &tasks);
    const QList<Row> &rows() const { return m_rows; }
    // -1 when no row shows that task.
    int indexOf(quint64 taskId) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<Row> m_rows;
};
