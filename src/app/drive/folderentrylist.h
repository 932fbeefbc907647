#pragma once

#include "entry.h"
#include "entrytable.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The entries of a folder page in the order shown, with which of them are selected: the
// folder's table (server order) and the rows as indices into it. Texts are made and formatted
// when a row is drawn, so a folder of a million costs little until it is looked at.
class FolderEntryList : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by FolderPage")

public:
    enum Role {
        EntryRole = Qt::UserRole, // the entry as a map (entryToVariant)
        NameRole,
        PathRole,
        DirRole,
        SizeRole,
        ThumbRole,
        IsVideoRole,
        SubtitleRole, // list row: date for a folder, "size · date" for a file
        CaptionRole,  // grid tile: date for a folder, size for a file
        SelectedRole,
        KindIconRole,  // the kind's icon name and colour (FileKindIcon)
        KindColorRole,
    };

    using QAbstractListModel::QAbstractListModel;

    // A table, the order its entries are shown in (indices into it) and the selection: a
    // reset.
    void setEntries(EntryTable table, QList<quint32> order, QSet<QString> selected = {});
    // The same table in another order (indices into it): the rows move, no reset. Views keep
    // their delegates and only refresh what they show.
    void setOrder(QList<quint32> order);
    // A list of entries already in display order.
    void setEntries(const QList<Entry> &entries, QSet<QString> selected = {});
    // A new selection: only rows whose selected state changed are reported, by their
    // selected role.
    void setSelected(const QSet<QString> &paths);

    // The table shown, in server order.
    const EntryTable &table() const { return m_table; }
    // The entry of a row, made on demand.
    Entry entryAt(int row) const;
    // Every row's entry, made at once: for small folders and tests.
    QList<Entry> entries() const;
    // The images and videos among the rows, in their order.
    QList<Entry> media() const;
    // -1 when no row shows that path.
    Q_INVOKABLE int rowOf(const QString &path) const;
    // "" outside the rows.
    Q_INVOKABLE QString pathAt(int row) const;
    std::optional<Entry> entryOf(const QString &path) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    const QHash<QString, int> &rows() const;
    qsizetype indexAt(int row) const { return qsizetype(m_order[row]); }

    EntryTable m_table;
    QList<quint32> m_order;
    QSet<QString> m_selected;
    // path -> row, built on first need after each reset or new order.
    mutable QHash<QString, int> m_rows;
    mutable bool m_rowsBuilt = false;
    // The table index of the entry a row was last asked about: the view's current entry,
    // whose row is asked for again after every new order.
    mutable qsizetype m_lastAsked = -1;
};
