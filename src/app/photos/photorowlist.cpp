/*
 * Turns a flat list of entries into month groups and a row table for a list view: each group gets
 * one heading row, followed by cell rows of at most m_columns items. append computes each new
 * item's month key and opens a group whenever that key differs from the previous item's. It then
 * extends only the tail of the row table and signals just the rows it touched. Rows hold item
 * indices rather than copies, and data() builds each row's cell maps on request. Keyboard
 * navigation maps items to rows with a binary search over the rows' first items, which increase in
 * order.
 */
#include "photos/photorowlist.h"

#include "apiclient.h"
#include "appsession.h"

#include <QVariantMap>

#include <algorithm>
#include <array>
#include <limits>

namespace {

// Sentinel key for items without a time; as the smallest int it cannot clash with any real month
// key.
constexpr int kNoDate = std::numeric_limits<int>::min();

const std::array<const char16_t *, 12> kMonths = {u"Январь",   u"Февраль", u"Март",   u"Апрель",
                                                  u"Май",      u"Июнь",    u"Июль",   u"Август",
                                                  u"Сентябрь", u"Октябрь", u"Ноябрь", u"Декабрь"};

// The month of an item as one comparable number; kNoDate without a time.
int monthKey(const QDateTime &mtime) {
    if (!mtime.isValid()) return kNoDate;
    const QDate date = mtime.toLocalTime().date();
    // March 2024 gives 2024 * 12 + 2 = 24290, and consecutive months differ by one.
    return date.year() * 12 + date.month() - 1;
}

QString labelOf(int key) {
    if (key == kNoDate) return QStringLiteral("Без даты");
    // Floor division keeps years before 1 in step.
    const int year = key >= 0 ? key / 12 : (key - 11) / 12;
    const int month = key - year * 12;
    return QString::fromUtf16(kMonths[size_t(month)]) + u' ' + QString::number(year);
}

} // namespace

int PhotoRowList::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant PhotoRowList::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case HeaderRole:
        // A heading row is marked by a negative count.
        return row.count < 0;
    case LabelRole:
        return row.count < 0 ? m_groups.at(row.group).label : QString();
    case FirstRole:
        return row.first;
    case CellsRole: {
        QVariantList cells;
        if (row.count < 0) return cells;
        // Thumbnail URLs need a session; with no session, or for an entry without a thumbnail, the
        // url is empty.
        const std::shared_ptr<ApiClient> api = AppSession::currentApi();
        cells.reserve(row.count);
        for (int i = row.first; i < row.first + row.count; ++i) {
            const Entry &entry = m_items.at(i);
            cells.append(QVariantMap{
                {QStringLiteral("index"), i},
                {QStringLiteral("name"), entry.name},
                {QStringLiteral("url"),
                 api && entry.thumb ? api->thumbUrl(entry.path, 256) : QString()},
                // With the name, what TypeIcon reads: the cell is its entry, one object
                // less for the script engine to make and collect per cell.
                {QStringLiteral("mime"), entry.mime},
                {QStringLiteral("video"), entry.isVideo()},
            });
        }
        return cells;
    }
    default:
        return {};
    }
}

QHash<int, QByteArray> PhotoRowList::roleNames() const {
    return {
        {HeaderRole, "header"}, {LabelRole, "label"}, {FirstRole, "first"}, {CellsRole, "cells"}};
}

QString PhotoRowList::monthLabel(const QDateTime &mtime) {
    return labelOf(monthKey(mtime));
}

QList<MonthGroup> PhotoRowList::groupsOf(const QList<Entry> &items) {
    PhotoRowList timeline;
    // Reuses append's grouping on a throwaway list, so the groups match the timeline's exactly.
    timeline.append(items);
    return timeline.groups();
}

void PhotoRowList::appendRows(int g, int from, QList<Row> &rows) const {
    const MonthGroup &group = m_groups.at(g);
    // Steps through the group in strides of m_columns starting at offset from, and the last row
    // takes the remainder. A group of 10 with 4 columns, from 0, gives rows of 4, 4 and 2 cells.
    for (int at = from; at < group.count; at += m_columns)
        rows.append({g, group.start + at, std::min(m_columns, group.count - at)});
}

void PhotoRowList::append(const QList<Entry> &entries) {
    if (entries.isEmpty()) return;
    const int oldItems = int(m_items.size());
    const int oldGroups = int(m_groups.size());
    // Kept so the growth of the previously last group can be measured after the new items are
    // grouped.
    const int lastOldCount = oldGroups > 0 ? m_groups.last().count : 0;
    m_items.append(entries);
    for (int i = oldItems; i < m_items.size(); ++i) {
        const QDateTime &mtime = m_items.at(i).mtime;
        int key = kNoDate;
        if (mtime.isValid()) {
            // Inside the last group's month: no local-time conversion.
            const qint64 ms = mtime.toMSecsSinceEpoch();
            // m_monthFrom and m_monthTo bound the last group's local month in epoch milliseconds,
            // so a time inside them keeps the same key without a conversion to local time.
            if (!m_groups.isEmpty() && m_lastKey != kNoDate && ms >= m_monthFrom && ms < m_monthTo)
                key = m_lastKey;
            else
                key = monthKey(mtime);
        }
        // Grouping only compares an item with the one before it, so a month that returns after a
        // different month gets a second heading.
        if (m_groups.isEmpty() || key != m_lastKey) {
            m_groups.append({labelOf(key), i, 0});
            m_lastKey = key;
            if (key != kNoDate) {
                const QDate local = mtime.toLocalTime().date();
                const QDate first(local.year(), local.month(), 1);
                // The bounds are the local midnight starting this month and the one starting the
                // next.
                m_monthFrom = QDateTime(first, QTime(0, 0)).toMSecsSinceEpoch();
                m_monthTo = QDateTime(first.addMonths(1), QTime(0, 0)).toMSecsSinceEpoch();
            }
        }
        ++m_groups.last().count;
    }

    // Only the last group may have grown: its short last row fills up, then rows follow.
    QList<Row> added;
    int grownRow = -1;
    if (oldGroups > 0 && m_groups.at(oldGroups - 1).count > lastOldCount) {
        int from = lastOldCount;
        // Only a cell row with free places can take more. With 4 columns, a last row of 3 and 6
        // new items of the same month, fits is 1, and appendRows then adds rows of 4 and 1 from
        // offset lastOldCount + 1.
        if (!m_rows.isEmpty() && m_rows.last().count >= 0 && m_rows.last().count < m_columns) {
            Row &last = m_rows.last();
            const int fits =
                std::min(m_columns - last.count, m_groups.at(oldGroups - 1).count - lastOldCount);
            last.count += fits;
            from += fits;
            grownRow = int(m_rows.size()) - 1;
        }
        appendRows(oldGroups - 1, from, added);
    }
    for (int g = oldGroups; g < m_groups.size(); ++g) {
        added.append({g, m_groups.at(g).start, -1});
        appendRows(g, 0, added);
    }
    // The grown row changed in place, so views get dataChanged for its cells rather than an
    // insertion.
    if (grownRow >= 0) {
        const QModelIndex at = index(grownRow);
        emit dataChanged(at, at, {CellsRole});
    }
    if (!added.isEmpty()) {
        // New rows only ever go at the end, so the indices of existing rows stay valid.
        beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + added.size()) - 1);
        m_rows.append(added);
        endInsertRows();
    }
    emit itemCountChanged();
}

void PhotoRowList::clear() {
    // With nothing to drop, the model reset and its signals are skipped.
    if (m_items.isEmpty() && m_rows.isEmpty()) return;
    beginResetModel();
    m_items.clear();
    m_groups.clear();
    m_rows.clear();
    endResetModel();
    emit itemCountChanged();
}

void PhotoRowList::setColumns(int columns) {
    // Zero or negative values become a single column.
    columns = std::max(1, columns);
    if (columns == m_columns) return;
    m_columns = columns;
    beginResetModel();
    rebuildRows();
    endResetModel();
    emit columnsChanged();
}

void PhotoRowList::rebuildRows() {
    QList<Row> rows;
    // Capacity guess: one heading per group plus full cell rows, with one row to spare.
    rows.reserve(m_groups.size() + m_items.size() / m_columns + 1);
    for (int g = 0; g < m_groups.size(); ++g) {
        rows.append({g, m_groups.at(g).start, -1});
        appendRows(g, 0, rows);
    }
    m_rows = std::move(rows);
}

int PhotoRowList::rowOfItem(int item) const {
    if (item < 0 || item >= m_items.size()) return -1;
    // A heading shares its first item with the row under it: the last row starting at or
    // before the item is the cell row.
    const auto it = std::upper_bound(m_rows.cbegin(), m_rows.cend(), item,
                                     [](int value, const Row &row) { return value < row.first; });
    return int(it - m_rows.cbegin()) - 1;
}

QString PhotoRowList::pathAt(int item) const {
    return item >= 0 && item < m_items.size() ? m_items.at(item).path : QString();
}

int PhotoRowList::indexOfPath(const QString &path) const {
    for (qsizetype i = 0; i < m_items.size(); ++i)
        if (m_items.at(i).path == path) return int(i);
    return -1;
}

int PhotoRowList::cellRowAway(int row, int steps) const {
    const int step = steps < 0 ? -1 : 1;
    int at = row;
    for (int left = std::abs(steps); left > 0;) {
        int next = at + step;
        // Headings are skipped and do not count as steps.
        while (next >= 0 && next < m_rows.size() && m_rows.at(next).count < 0)
            next += step;
        // Past either end the walk stops at the last cell row it reached, so Page Down near the
        // end lands on the final row.
        if (next < 0 || next >= m_rows.size()) break;
        at = next;
        --left;
    }
    return at;
}

int PhotoRowList::target(int key, int current, int pageRows) const {
    const int count = int(m_items.size());
    if (count == 0) return -1;
    int rows = 0;
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
        break;
    case Qt::Key_Up:
        rows = -1;
        break;
    case Qt::Key_Down:
        rows = 1;
        break;
    case Qt::Key_PageUp:
        rows = -std::max(1, pageRows);
        break;
    case Qt::Key_PageDown:
        rows = std::max(1, pageRows);
        break;
    default:
        return -1;
    }
    // Every moving key selects the first item when there is no valid current item.
    if (current < 0 || current >= count) return 0;
    switch (key) {
    case Qt::Key_Left:
        // Left and Right move by item, crossing row and group boundaries.
        return std::max(0, current - 1);
    case Qt::Key_Right:
        return std::min(count - 1, current + 1);
    case Qt::Key_Home:
        return 0;
    case Qt::Key_End:
        return count - 1;
    default:
        break;
    }
    const int row = rowOfItem(current);
    const int column = current - m_rows.at(row).first;
    const int to = cellRowAway(row, rows);
    // Into a shorter row: its last cell.
    const Row &target = m_rows.at(to);
    // With 4 columns, column 3 moving into a row of 2 cells lands on target.first + 1.
    return target.first + std::min(column, target.count - 1);
}
