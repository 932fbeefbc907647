#pragma once

#include "common/loadstate.h"
#include "entry.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The recently uploaded or changed files, one row each, in the server's order.
class RecentList : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by RecentPage")

public:
    enum Role {
        EntryRole = Qt::UserRole,
        NameRole,
        PathRole,
        SubtitleRole,
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void reset(QList<Entry> entries);
    // The row of an entry by path, -1 when gone; the path of a row, "" when none.
    Q_INVOKABLE int rowOf(const QString &path) const;
    Q_INVOKABLE QString pathAt(int row) const;
    const QList<Entry> &entries() const { return m_entries; }

    // "<short date> · <folder>".
    static QString subtitle(const Entry &entry);

private:
    QList<Entry> m_entries;
};

// The files the user uploaded or changed last; an entry opens as it does in a folder.
class RecentPage : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(LoadState *loadState READ loadState CONSTANT)
    Q_PROPERTY(RecentList *items READ items CONSTANT)

public:
    explicit RecentPage(QObject *parent = nullptr);

    LoadState *loadState() { return &m_load; }
    RecentList *items() { return &m_items; }

    QCoro::Task<> load();
    // Opens the entry over the whole list; reloads when it changed something.
    QCoro::Task<> openTask(Entry entry);

    // Runs an act of the entry menu on one entry; reloads when the drive changed.
    QCoro::Task<> runAct(QString act, Entry entry);

    Q_INVOKABLE void reload();
    Q_INVOKABLE void open(int row);
    // The entry menu of a row, as FolderActionMenu takes it; "" act: dismissed.
    Q_INVOKABLE QVariantList entryMenu(int row) const;
    Q_INVOKABLE void act(const QString &act, const QString &path);

private:
    LoadState m_load;
    RecentList m_items;
};
