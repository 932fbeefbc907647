#pragma once

#include "entry.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

// One heading of the timeline and its run of consecutive items.
struct MonthGroup {
    QString label;
    int start = 0;
    int count = 0;
};

// The loaded photos in server order, grouped by month, shown as a flat list of rows: a
// heading row per group, then rows of up to `columns` cells. One ListView over these rows
// keeps only the rows in sight alive, however many photos are loaded. Appending a page only
// extends the last row and appends rows; a change of columns rebuilds the row table alone.
class PhotoRowList : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by PhotosPage")
    Q_PROPERTY(int columns READ columns NOTIFY columnsChanged)
    Q_PROPERTY(int itemCount READ itemCount NOTIFY itemCountChanged)

public:
    enum Role {
        HeaderRole = Qt::UserRole, // bool: a month heading
        LabelRole,                 // the heading's text
        FirstRole,                 // index of the row's first item
        CellsRole,                 // the row's cells: {index, name, url, mime, video}
    };

    struct Row {
        int group = 0;
        int first = 0;  // first item of the row (a heading: its group's start)
        int count = -1; // cells; -1 for a heading
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The month heading of an item: "Март 2024" (its time in local time) or "Без даты".
    static QString monthLabel(const QDateTime &mtime);
    // The groups of items in order: a new group wherever the label changes.
    static QList<MonthGroup> groupsOf(const QList<Entry> &items);

    void append(const QList<Entry> &entries);
    void clear();
    // Rows of n cells (at least 1); rebuilds the rows when it changes.
    void setColumns(int columns);

    int columns() const { return m_columns; }
    int itemCount() const { return int(m_items.size()); }
    const QList<Entry> &items() const { return m_items; }
    const QList<MonthGroup> &groups() const { return m_groups; }
    const QList<Row> &rows() const { return m_rows; }

    // The row showing an item, -1 when none.
    Q_INVOKABLE int rowOfItem(int item) const;
    // The path of an item, "" when none; the first item with a path, -1 when none.
    Q_INVOKABLE QString pathAt(int item) const;
    Q_INVOKABLE int indexOfPath(const QString &path) const;
    // Where a moving key (arrows, Home/End, Page Up/Down) takes the current item: by cell
    // along the whole list, by row across headings, pageRows cell rows for a page. current -1:
    // the first item; -1 when there are no items or the key does not move.
    Q_INVOKABLE int target(int key, int current, int pageRows) const;

signals:
    void columnsChanged();
    void itemCountChanged();

private:
    // Adds the rows of group g from its item at offset `from` on.
    void appendRows(int g, int from, QList<Row> &rows) const;
    void rebuildRows();
    // The cell row `steps` cell rows away from row (negative: up), clamped to the ends.
    int cellRowAway(int row, int steps) const;

    QList<Entry> m_items;
    QList<MonthGroup> m_groups;
    QList<Row> m_rows;
    // Year * 12 + month - 1 of the last group, -1 for "Без даты": labels are compared by key.
    int m_lastKey = 0;
    // The last group's month as UTC milliseconds [from, to), when it has one.
    qint64 m_monthFrom = 0;
    qint64 m_monthTo = 0;
    int m_columns = 1;
};
