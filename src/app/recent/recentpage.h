#pragma once

#include "common/keyedlistmodel.h"
#include "common/loadstate.h"
#include "entry.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The recently uploaded or changed files, one row each, in the server's order, by path.
class RecentList : public RecordListModel<Entry> {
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

    using RecordListModel::RecordListModel;

    QHash<int, QByteArray> roleNames() const override;

    // "<short date> · <folder>".
    static QString subtitle(const Entry &entry);

protected:
    QString keyOf(const Entry &entry) const override { return entry.path; }
    QVariant recordData(const Entry &entry, int role) const override;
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
    QCoro::Task<> runAct(Entry entry, QString act);

    Q_INVOKABLE void reload();
    Q_INVOKABLE void open(int row);
    // The entry menu of a row, as FolderActionMenu takes it; "" act: dismissed.
    Q_INVOKABLE QVariantList entryMenu(int row) const;
    Q_INVOKABLE void act(const QString &path, const QString &act);

private:
    LoadState m_load;
    RecentList m_items;
};
