#pragma once

#include "common/notifythrottle.h"
#include "uploadmanager.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QtQml/qqmlregistration.h>

// The rows of the uploads page: one per task of the queue, newest first. It follows the
// queue's own signals, so a new task inserts a row, a change touches its row and nothing else,
// and a row's texts are made only when a view asks for them.
class UploadList : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by UploadsPage")

public:
    // How often at most the uploads screen (these rows, the page's figures, the uploads
    // button) tells its views of changes: a queue of small files changes them several times
    // a file, and each notification costs a layout and a frame.
    static constexpr int kNotifyMs = 200;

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
    // What a row's trailing button does.
    enum Trailing { Cancel, Done, Retry };
    Q_ENUM(Trailing)

    explicit UploadList(UploadManager *manager, QObject *parent = nullptr);

    // -1 when no row shows that task.
    int indexOf(quint64 taskId) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    void added(int count);
    void changedTask(const UploadTaskPtr &task);
    void removed();
    // Tells the views of the rows changed since the last time, as one range.
    void flushChanged();
    const UploadTask &taskAt(int row) const { return *m_tasks.at(m_tasks.size() - 1 - row); }

    UploadManager *m_manager;
    // In the queue's order, oldest first; row 0 is the last.
    QList<UploadTaskPtr> m_tasks;
    // Positions in m_tasks of the rows changed and not yet told; -1: none.
    qsizetype m_changedFirst = -1;
    qsizetype m_changedLast = -1;
    NotifyThrottle m_changedThrottle{[this] { flushChanged(); }, kNotifyMs};
};
