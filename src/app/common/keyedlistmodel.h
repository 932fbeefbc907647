#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <utility>

// A list of rows that each carry a key (an id, a path): the row count, the index checks and
// finding rows by key, once for every list model. A view finds its current item again by key
// after a reset (ListKeys does it for any view over such a model).
class KeyedListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS

public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override {
        return parent.isValid() ? 0 : count();
    }
    QVariant data(const QModelIndex &index, int role) const override {
        if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
            return {};
        return roleData(index.row(), role);
    }

    // The key of a row, "" when there is none; the row of a key, -1 when it is gone.
    Q_INVOKABLE QString keyAt(int row) const {
        return row >= 0 && row < count() ? keyOfRow(row) : QString();
    }
    Q_INVOKABLE int rowOf(const QString &key) const {
        for (int row = 0, n = count(); row < n; ++row)
            if (keyOfRow(row) == key) return row;
        return -1;
    }

protected:
    virtual int count() const = 0;
    virtual QString keyOfRow(int row) const = 0;
    // A valid row's value for role.
    virtual QVariant roleData(int row, int role) const = 0;

    // Tells the views that roles of a row (every role when empty), or of every row, changed.
    void rowChanged(int row, const QList<int> &roles = {}) {
        if (row < 0 || row >= count()) return;
        const QModelIndex at = index(row);
        emit dataChanged(at, at, roles);
    }
    void allChanged(const QList<int> &roles = {}) {
        if (count() > 0) emit dataChanged(index(0), index(count() - 1), roles);
    }
};

// A keyed list of records held by value: a model says how a record is keyed and what each of
// its roles shows; resetting, inserting, changing and removing by key are the same for all.
template <class Record> class RecordListModel : public KeyedListModel {
public:
    using KeyedListModel::KeyedListModel;

    const QList<Record> &records() const { return m_records; }
    // The record of key, or none.
    const Record *find(const QString &key) const {
        const int row = rowOf(key);
        return row < 0 ? nullptr : &m_records.at(row);
    }

    void reset(QList<Record> records) {
        beginResetModel();
        m_records = std::move(records);
        endResetModel();
    }
    void insert(int row, Record record) {
        row = qBound(0, row, int(m_records.size()));
        beginInsertRows({}, row, row);
        m_records.insert(row, std::move(record));
        endInsertRows();
    }
    // Replaces the record of its own key; false when no row has it.
    bool change(Record record) {
        const int row = rowOf(keyOf(record));
        if (row < 0) return false;
        m_records[row] = std::move(record);
        rowChanged(row);
        return true;
    }
    void remove(const QString &key) {
        const int row = rowOf(key);
        if (row < 0) return;
        beginRemoveRows({}, row, row);
        m_records.removeAt(row);
        endRemoveRows();
    }

protected:
    virtual QString keyOf(const Record &record) const = 0;
    virtual QVariant recordData(const Record &record, int role) const = 0;

private:
    int count() const final { return int(m_records.size()); }
    QString keyOfRow(int row) const final { return keyOf(m_records.at(row)); }
    QVariant roleData(int row, int role) const final { return recordData(m_records.at(row), role); }

    QList<Record> m_records;
};
