#include "uploads/uploadlist.h"

#include "filekind.h"
#include "paths.h"

#include <QColor>

#include <algorithm>

namespace {

UploadList::Trailing trailingOf(UploadState state) {
    switch (state) {
    case UploadState::queued:
    case UploadState::running:
    case UploadState::paused:
        return UploadList::Cancel;
    case UploadState::done:
        return UploadList::Done;
    case UploadState::error:
    case UploadState::canceled:
        break;
    }
    return UploadList::Retry;
}

} // namespace

UploadList::UploadList(UploadManager *manager, QObject *parent)
    : QAbstractListModel(parent), m_manager(manager) {
    m_tasks = manager->tasks();
    connect(manager, &UploadManager::tasksAdded, this, &UploadList::added);
    connect(manager, &UploadManager::taskChanged, this, &UploadList::changedTask);
    connect(manager, &UploadManager::tasksRemoved, this, &UploadList::removed);
}

void UploadList::added(int count) {
    const QList<UploadTaskPtr> &tasks = m_manager->tasks();
    if (count <= 0) return;
    // The newest come first: all of them above the rows already shown. The list grows by
    // its own steps: reserving the exact size would copy it whole for every batch.
    beginInsertRows({}, 0, count - 1);
    m_tasks.append(tasks.sliced(tasks.size() - count));
    endInsertRows();
}

// Every change told has a list view lay itself out and the window draw a frame, rows in sight
// or not (the running uploads are usually far below the top): changes close together reach
// the views as one range.
void UploadList::changedTask(const UploadTaskPtr &task) {
    const int row = indexOf(task->id);
    if (row < 0) return;
    const qsizetype at = m_tasks.size() - 1 - row;
    m_changedFirst = m_changedFirst < 0 ? at : std::min(m_changedFirst, at);
    m_changedLast = std::max(m_changedLast, at);
    m_changedThrottle.changed();
}

void UploadList::flushChanged() {
    if (m_changedFirst < 0) return;
    const qsizetype size = m_tasks.size();
    // Positions count from the oldest, rows from the newest.
    const int top = int(size - 1 - std::min(m_changedLast, size - 1));
    const int bottom = int(size - 1 - m_changedFirst);
    m_changedFirst = m_changedLast = -1;
    if (top > bottom) return;
    // Name and kind follow from the task and never change while it is listed.
    emit dataChanged(index(top), index(bottom),
                     {ProgressRole, StatusTextRole, IsErrorRole, TrailingRole});
}

void UploadList::removed() {
    // Told before the rows move: the positions noted are of the rows as they stand.
    flushChanged();
    const QList<UploadTaskPtr> &kept = m_manager->tasks();
    // The queue keeps its order when it drops tasks: walk both lists once and remove each run
    // of rows that is gone, from the bottom row up so the rows above keep their numbers.
    qsizetype k = 0;
    QList<std::pair<qsizetype, qsizetype>> gone; // ranges [first, last] of m_tasks positions
    for (qsizetype i = 0; i < m_tasks.size(); ++i) {
        if (k < kept.size() && kept.at(k) == m_tasks.at(i)) {
            ++k;
            continue;
        }
        if (!gone.isEmpty() && gone.last().second == i - 1)
            gone.last().second = i;
        else
            gone.append({i, i});
    }
    if (gone.isEmpty()) return;
    if (gone.size() > 64) {
        // Scattered leftovers: one reset costs less than thousands of moves.
        beginResetModel();
        m_tasks = kept;
        endResetModel();
    } else {
        // From the highest position (the lowest row) up, so the runs not yet removed keep
        // their places.
        for (auto it = gone.crbegin(); it != gone.crend(); ++it) {
            const auto [first, last] = *it;
            const int size = int(m_tasks.size());
            beginRemoveRows({}, size - 1 - int(last), size - 1 - int(first));
            m_tasks.remove(first, last - first + 1);
            endRemoveRows();
        }
    }
}

int UploadList::indexOf(quint64 taskId) const {
    // The queue hands out ids in its order, so the tasks are sorted by id.
    const auto it =
        std::lower_bound(m_tasks.cbegin(), m_tasks.cend(), taskId,
                         [](const UploadTaskPtr &task, quint64 id) { return task->id < id; });
    if (it == m_tasks.cend() || (*it)->id != taskId) return -1;
    return int(m_tasks.cend() - it - 1);
}

int UploadList::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_tasks.size());
}

QVariant UploadList::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const UploadTask &task = taskAt(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return task.name;
    case KindIconRole:
        return kindByName(task.name).icon;
    case KindColorRole:
        return QColor::fromRgba(kindByName(task.name).color);
    case ProgressRole:
        // A queued task shows an empty bar even when a failed run had got further.
        return task.state == UploadState::queued ? 0.0 : task.progress();
    case StatusTextRole:
        return uploadStatusText(task) + QStringLiteral(" → ") + folderTitle(task.remoteDir);
    case IsErrorRole:
        return task.state == UploadState::error;
    case TrailingRole:
        return int(trailingOf(task.state));
    case TaskIdRole:
        return QVariant::fromValue(task.id);
    default:
        return {};
    }
}

QHash<int, QByteArray> UploadList::roleNames() const {
    return {
        {NameRole, "name"},         {KindIconRole, "kindIcon"},     {KindColorRole, "kindColor"},
        {ProgressRole, "progress"}, {StatusTextRole, "statusText"}, {IsErrorRole, "isError"},
        {TrailingRole, "trailing"}, {TaskIdRole, "taskId"},
    };
}
