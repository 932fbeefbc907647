#pragma once

#include "user.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The dialog that creates an account or edits one: login, name, password, quota and role.
// The dialog checks nothing the server checks; it refuses only a quota that is no number of
// bytes at all (infinity, not-a-number, too large), next to the field.
class UserDialog : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The account edited (a map of its fields), or an empty map for a new one.
    Q_PROPERTY(QVariantMap user READ user WRITE setUser NOTIFY userChanged)
    Q_PROPERTY(bool creating READ creating NOTIFY userChanged)
    Q_PROPERTY(QString title READ title NOTIFY userChanged)
    Q_PROPERTY(QString username READ username WRITE setUsername NOTIFY fieldsChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY fieldsChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY fieldsChanged)
    Q_PROPERTY(QString quota READ quota WRITE setQuota NOTIFY fieldsChanged)
    Q_PROPERTY(QString role READ role WRITE setRole NOTIFY fieldsChanged)
    // Why the quota text cannot be saved; empty when it can.
    Q_PROPERTY(QString quotaError READ quotaError NOTIFY fieldsChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)

public:
    explicit UserDialog(QObject *parent = nullptr);
    ~UserDialog() override;

    QVariantMap user() const;
    void setUser(const QVariantMap &user);
    bool creating() const { return !m_user.has_value(); }
    QString title() const;
    const QString &username() const { return m_username; }
    void setUsername(const QString &text);
    const QString &name() const { return m_name; }
    void setName(const QString &text);
    const QString &password() const { return m_password; }
    void setPassword(const QString &text);
    const QString &quota() const { return m_quota; }
    void setQuota(const QString &text);
    const QString &role() const { return m_role; }
    void setRole(const QString &role);
    QString quotaError() const;
    bool busy() const { return m_busy; }
    QString error() const { return m_error.value_or(QString()); }

    static QVariantMap toVariant(const User &user);
    static User fromVariant(const QVariantMap &map);

    // Opens the dialog for user (none: a new account); whether it saved.
    static QCoro::Task<bool> showFor(std::optional<User> user);

    // Creates or updates the account; whether it was stored. A failure stays in error().
    QCoro::Task<bool> save();
    // save() for QML: saved() when it was stored.
    Q_INVOKABLE void submit();

signals:
    void userChanged();
    void fieldsChanged();
    void stateChanged();
    void saved();

private:
    void setBusy(bool busy, std::optional<QString> error);

    std::optional<User> m_user;
    QString m_username;
    QString m_name;
    QString m_password;
    QString m_quota = QStringLiteral("0");
    // The quota text as it opened: unedited, the account's exact quota goes back.
    QString m_shownQuota = QStringLiteral("0");
    QString m_role = QStringLiteral("user");
    bool m_busy = false;
    std::optional<QString> m_error;
};
