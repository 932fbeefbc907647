#pragma once

#include "common/keyedlistmodel.h"
#include "common/loadstate.h"
#include "trashitem.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// The items in the trash, one row each, in the server's order.
class TrashList : public RecordListModel<TrashItem> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by TrashPage")

public:
    enum Role {
        IdRole = Qt::UserRole,
        NameRole,
        SubtitleRole,
        // An entry map (name, dir) for the kind icon.
        EntryRole,
        SelectedRole,
    };

    using RecordListModel::RecordListModel;

    QHash<int, QByteArray> roleNames() const override;

    void setSelected(const QSet<QString> *selected) { m_selected = selected; }
    void selectionChanged(const QString &id) { rowChanged(rowOf(id), {SelectedRole}); }
    void allSelectionChanged() { allChanged({SelectedRole}); }

    // "из <folder> · <size> · исчезнет <date>": size for files only, the date when given.
    static QString subtitle(const TrashItem &item);

protected:
    QString keyOf(const TrashItem &item) const override { return item.id; }
    QVariant recordData(const TrashItem &item, int role) const override;

private:
    const QSet<QString> *m_selected = nullptr;
};

// The trash: what the user deleted, restored or purged one by one or in a selection, or
// emptied at once.
class TrashPage : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(LoadState *loadState READ loadState CONSTANT)
    Q_PROPERTY(TrashList *items READ items CONSTANT)
    Q_PROPERTY(bool selectionMode READ selectionMode NOTIFY selectionChanged)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectionChanged)
    Q_PROPERTY(QString title READ title NOTIFY selectionChanged)
    // Something to empty: the "Очистить" action is offered.
    Q_PROPERTY(bool canEmpty READ canEmpty NOTIFY changed)

public:
    explicit TrashPage(QObject *parent = nullptr);

    LoadState *loadState() { return &m_load; }
    TrashList *items() { return &m_items; }
    bool selectionMode() const { return !m_selected.isEmpty(); }
    int selectedCount() const { return int(m_selected.size()); }
    QString title() const;
    bool canEmpty() const;
    QStringList selectedIds() const;

    // The question before purging n items.
    static QString purgeQuestion(qsizetype n);

    QCoro::Task<> load();
    QCoro::Task<> restore(QStringList ids);
    QCoro::Task<> purge(QStringList ids);
    QCoro::Task<> empty();

    // The forms QML calls.
    Q_INVOKABLE void reload();
    Q_INVOKABLE void toggle(const QString &id);
    Q_INVOKABLE void clearSelection();
    Q_INVOKABLE void restoreOne(const QString &id);
    Q_INVOKABLE void purgeOne(const QString &id);
    Q_INVOKABLE void selectAll();
    Q_INVOKABLE void restoreSelected();
    Q_INVOKABLE void purgeSelected();
    Q_INVOKABLE void emptyTrash();

signals:
    void changed();
    void selectionChanged();

private:
    void keepSelection(const QList<TrashItem> &items);

    LoadState m_load;
    TrashList m_items;
    QSet<QString> m_selected;
};
