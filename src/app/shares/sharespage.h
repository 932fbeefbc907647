#pragma once

#include "common/loadstate.h"
#include "sharelink.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// Every public link of the user, one row each, in the server's order.
class ShareList : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by SharesPage")

public:
    enum Role {
        IdRole = Qt::UserRole,
        NameRole,
        UrlRole,
        StatusRole,
        // "<url>\n<status line>"
        SubtitleRole,
        // An entry map (name, dir) for the kind icon.
        EntryRole,
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void reset(QList<ShareLink> links);
    void remove(const QString &id);
    // The row of a link by id, -1 when gone; the id of a row, "" when none.
    Q_INVOKABLE int rowOf(const QString &id) const;
    Q_INVOKABLE QString idAt(int row) const;
    const QList<ShareLink> &links() const { return m_links; }
    const ShareLink *find(const QString &id) const;

private:
    QList<ShareLink> m_links;
};

// "Мои ссылки": the user's links with their state; copied, deleted, or followed to the item's
// folder.
class SharesPage : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(LoadState *loadState READ loadState CONSTANT)
    Q_PROPERTY(ShareList *items READ items CONSTANT)

public:
    explicit SharesPage(QObject *parent = nullptr);

    LoadState *loadState() { return &m_load; }
    ShareList *items() { return &m_items; }

    // The folder a link leads to: the folder itself, or the file's parent.
    static QString locationOf(const ShareLink &link);

    QCoro::Task<> load();
    // Asks, deletes on the server, then loads again; shows its own failures.
    QCoro::Task<> remove(QString id);
    // Opens the folder page of the link's location.
    QCoro::Task<> openLocation(QString id);

    Q_INVOKABLE void reload();
    Q_INVOKABLE void copy(const QString &id);
    Q_INVOKABLE void startRemove(const QString &id);
    Q_INVOKABLE void open(const QString &id);

private:
    LoadState m_load;
    ShareList m_items;
};
