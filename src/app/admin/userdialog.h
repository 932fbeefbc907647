#pragma once

#include "user.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The saves of one opening of the dialog, held by whoever opened it: a save still running
// when the dialog closes is waited for, so a stored account reloads the list.
class UserDialogSaves : public QObject {
    Q_OBJECT
public:
    int running = 0;
    bool stored = false;
signals:
    void ended();
};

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
    // Where a save tells its end (a UserDialogSaves), so it counts after the dialog closed.
    Q_PROPERTY(QObject *saves READ saves WRITE setSaves NOTIFY savesChanged)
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
    QObject *saves() const { return m_saves; }
    void setSaves(QObject *saves);

    static QVariantMap toVariant(const User &user);
    static User fromVariant(const QVariantMap &map);

    // Opens the dialog for user (none: a new account); whether it saved.
    static QCoro::Task<bool> showFor(std::optional<User> user);

    // Creates or updates the account; whether it was stored. A failure stays in error(), or
    // goes to the message bar when the dialog closed meanwhile.
    QCoro::Task<bool> save();
    // save() for QML: saved() when it was stored.
    Q_INVOKABLE void submit();

signals:
    void userChanged();
    void fieldsChanged();
    void stateChanged();
    void savesChanged();
    void saved();

private:
    void setBusy(bool busy, std::optional<QString> error);

    std::optional<User> m_user;
    QString m_username;
    QString m_name;
    QString m_password;
    QString m_quota = QStringLiteral("0");
    // The field shows the quota rounded: never edited, the account's exact quota goes back;
    // any edit, even one that ends on the text it opened with, is what the user chose.
    bool m_quotaEdited = false;
    QString m_role = QStringLiteral("user");
    bool m_busy = false;
    std::optional<QString> m_error;
    QPointer<UserDialogSaves> m_saves;
};
