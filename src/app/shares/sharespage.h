#pragma once

#include "common/loadstate.h"
#include "common/sharelist.h"
#include "sharelink.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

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

    // Pushes the screen; completes when it has closed.
    static QCoro::Task<> openShares();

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
