#pragma once

#include "common/loadstate.h"
#include "common/sharelist.h"
#include "entry.h"
#include "sharelink.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// The dialog for the public links of one file or folder: lists them, creates one with an
// optional password and lifetime, copies and deletes them.
class ShareDialog : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantMap entry READ entry WRITE setEntry NOTIFY entryChanged)
    Q_PROPERTY(QString title READ title NOTIFY entryChanged)
    Q_PROPERTY(QString explanation READ explanation NOTIFY entryChanged)
    Q_PROPERTY(ShareList *links READ links CONSTANT)
    // Loading until the first answer; the list (empty or not) after it.
    Q_PROPERTY(LoadState *loadState READ loadState CONSTANT)
    Q_PROPERTY(bool hasLinks READ hasLinks NOTIFY linksChanged)
    Q_PROPERTY(int days READ days WRITE setDays NOTIFY daysChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(QVariantList lifetimes READ lifetimes CONSTANT)

public:
    explicit ShareDialog(QObject *parent = nullptr);

    QVariantMap entry() const;
    void setEntry(const QVariantMap &entry);
    QString title() const;
    QString explanation() const;
    ShareList *links() { return &m_links; }
    LoadState *loadState() { return &m_load; }
    bool hasLinks() const { return m_links.rowCount() > 0; }
    int days() const { return m_days; }
    void setDays(int days);
    bool busy() const { return m_busy; }
    const QString &password() const { return m_password; }
    void setPassword(const QString &password);
    // The lifetime choices: {value: days, text: label}.
    static QVariantList lifetimes();

    // Opens the dialog for entry; completes when it has closed.
    static QCoro::Task<> showFor(Entry entry);

    // Each shows its own failures and never throws.
    QCoro::Task<> load();
    QCoro::Task<> create();
    QCoro::Task<> remove(QString id);

    // The forms QML calls.
    Q_INVOKABLE void startLoad();
    Q_INVOKABLE void startCreate();
    Q_INVOKABLE void startRemove(const QString &id);
    Q_INVOKABLE void copy(const QString &url);

signals:
    void entryChanged();
    void linksChanged();
    void daysChanged();
    void busyChanged();
    void passwordChanged();

private:
    void setBusy(bool busy);

    Entry m_entry;
    ShareList m_links;
    LoadState m_load;
    int m_days = 0;
    bool m_busy = false;
    QString m_password;
};
