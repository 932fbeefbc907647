#pragma once

#include "serversettings.h"

#include "common/loadstate.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The server-wide settings tab: name, public address, default quota, trash days and three
// switches, saved together.
class SettingsTab : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(LoadState *loadState READ loadState CONSTANT)
    Q_PROPERTY(QString serverName READ serverName WRITE setServerName NOTIFY fieldsChanged)
    Q_PROPERTY(QString publicUrl READ publicUrl WRITE setPublicUrl NOTIFY fieldsChanged)
    Q_PROPERTY(QString quota READ quota WRITE setQuota NOTIFY fieldsChanged)
    Q_PROPERTY(QString quotaError READ quotaError NOTIFY fieldsChanged)
    Q_PROPERTY(QString trashDays READ trashDays WRITE setTrashDays NOTIFY fieldsChanged)
    Q_PROPERTY(bool sharing READ sharing WRITE setSharing NOTIFY switchesChanged)
    Q_PROPERTY(bool webdav READ webdav WRITE setWebdav NOTIFY switchesChanged)
    Q_PROPERTY(bool registration READ registration WRITE setRegistration NOTIFY switchesChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    explicit SettingsTab(QObject *parent = nullptr);

    LoadState *loadState() { return &m_load; }
    const ServerSettings &settings() const { return m_settings; }
    const QString &serverName() const { return m_name; }
    void setServerName(const QString &text);
    const QString &publicUrl() const { return m_url; }
    void setPublicUrl(const QString &text);
    const QString &quota() const { return m_quota; }
    void setQuota(const QString &text);
    QString quotaError() const;
    const QString &trashDays() const { return m_days; }
    void setTrashDays(const QString &text);
    bool sharing() const { return m_settings.sharing; }
    void setSharing(bool on);
    bool webdav() const { return m_settings.webdav; }
    void setWebdav(bool on);
    bool registration() const { return m_settings.registration; }
    void setRegistration(bool on);
    bool busy() const { return m_busy; }

    QCoro::Task<> load();
    // Sends the whole form; whether the server stored it. Then the session's server
    // information is fetched again.
    QCoro::Task<bool> save();

    Q_INVOKABLE void reload();
    Q_INVOKABLE void submit();

signals:
    void fieldsChanged();
    void switchesChanged();
    void busyChanged();

private:
    void setBusy(bool busy);

    LoadState m_load;
    ServerSettings m_settings;
    QString m_name;
    QString m_url;
    QString m_quota;
    QString m_days;
    // The default quota as last loaded or stored. The field shows it rounded: never edited
    // since, the exact quota goes back; any edit, even one that ends on the same text, is
    // what the administrator chose.
    qint64 m_shownQuotaBytes = 0;
    // Edits of the field so far, and how many of them the shown quota already holds.
    quint64 m_quotaEdits = 0;
    quint64 m_quotaEditsShown = 0;
    bool m_busy = false;
};
