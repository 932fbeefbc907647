#pragma once

#include "entry.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The entries of a folder page in the order shown, with which of them are selected. Texts are
// formatted when a row is drawn, so a folder of 100,000 costs nothing until it is looked at.
class FolderModel : public QAbstractListModel {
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
    };

    using QAbstractListModel::QAbstractListModel;

    // A new list of entries (already in display order) and its selection: a reset.
    void setEntries(QList<Entry> entries, QSet<QString> selected = {});
    // A new selection: only rows whose selected state changed are reported, by their
    // selected role.
    void setSelected(const QSet<QString> &paths);

    const QList<Entry> &entries() const { return m_entries; }
    // -1 when no row shows that path.
    Q_INVOKABLE int rowOf(const QString &path) const;
    // "" outside the rows.
    Q_INVOKABLE QString pathAt(int row) const;
    const Entry *entryAt(const QString &path) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    static QString subtitleOf(const Entry &entry);
    static QString captionOf(const Entry &entry);

private:
    const QHash<QString, int> &rows() const;

    QList<Entry> m_entries;
    QSet<QString> m_selected;
    // path -> row, built on first need after each reset.
    mutable QHash<QString, int> m_rows;
    mutable bool m_rowsBuilt = false;
};
