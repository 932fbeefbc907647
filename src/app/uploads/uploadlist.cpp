#include "uploads/uploadlist.h"

#include "filekind.h"
#include "paths.h"

#include <algorithm>

namespace {

QList<int> changedRoles(const UploadList::Row &a, const UploadList::Row &b) {
    QList<int> roles;
    // Name and kind follow from the task and never change while it is listed.
    if (a.progress != b.progress) roles << UploadList::ProgressRole;
    if (a.statusText != b.statusText) roles << UploadList::StatusTextRole;
    if (a.isError != b.isError) roles << UploadList::IsErrorRole;
    if (a.trailing != b.trailing) roles << UploadList::TrailingRole;
    return roles;
}

QString trailingOf(UploadState state) {
    switch (state) {
    case UploadState::queued:
    case UploadState::running:
        return QStringLiteral("cancel");
    case UploadState::done:
        return QStringLiteral("done");
    case UploadState::error:
    case UploadState::canceled:
        return QStringLiteral("retry");
    }
    return {};
}

} // namespace

UploadList::Row UploadList::rowOf(const UploadTask &task) {
    const FileKind &kind = kindByName(task.name);
    Row row;
    row.taskId = task.id;
    row.name = task.name;
    row.kindIcon = kind.icon;
    row.kindColor = QColor::fromRgba(kind.color);
    // A queued task shows an empty bar even when a failed run had got further.
    row.progress = task.state == UploadState::queued ? 0.0 : task.progress();
    row.statusText = uploadStatusText(task) + QStringLiteral(" → ") + folderTitle(task.remoteDir);
    row.isError = task.state == UploadState::error;
    row.trailing = trailingOf(task.state);
    return row;
}

void UploadList::update(const QList<UploadTaskPtr> &tasks) {
    QList<Row> next;
    next.reserve(tasks.size());
    for (auto it = tasks.crbegin(); it != tasks.crend(); ++it)
        next.append(rowOf(**it));

    const bool sameTasks =
        std::equal(next.cbegin(), next.cend(), m_rows.cbegin(), m_rows.cend(),
                   [](const Row &a, const Row &b) { return a.taskId == b.taskId; });
    if (!sameTasks) {
        beginResetModel();
        m_rows = std::move(next);
        endResetModel();
        return;
    }
    for (qsizetype i = 0; i < next.size(); ++i) {
        const QList<int> roles = changedRoles(m_rows.at(i), next.at(i));
        if (roles.isEmpty()) continue;
        m_rows[i] = next.at(i);
        const QModelIndex at = index(int(i));
        emit dataChanged(at, at, roles);
    }
}

int UploadList::indexOf(quint64 taskId) const {
    const auto it = std::find_if(m_rows.cbegin(), m_rows.cend(),
                                 [taskId](const Row &row) { return row.taskId == taskId; });
    return it == m_rows.cend() ? -1 : int(it - m_rows.cbegin());
}

int UploadList::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant UploadList::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return row.name;
    case KindIconRole:
        return row.kindIcon;
    case KindColorRole:
        return row.kindColor;
    case ProgressRole:
        return row.progress;
    case StatusTextRole:
        return row.statusText;
    case IsErrorRole:
        return row.isError;
    case TrailingRole:
        return row.trailing;
    case TaskIdRole:
        return QVariant::fromValue(row.taskId);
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
