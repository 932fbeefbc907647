#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The profile section: who is signed in, their storage, the WebDAV address and the server,
// renaming, the password, sign-out and the way to the account's other screens. It keeps
// nothing of its own: everything is read from the session, and it changes when the session
// does.
class ProfilePage : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Somebody is signed in; without a user the page shows nothing.
    Q_PROPERTY(bool hasUser READ hasUser NOTIFY changed)
    Q_PROPERTY(QString displayName READ displayName NOTIFY changed)
    Q_PROPERTY(QString initial READ initial NOTIFY changed)
    // "<login> · <role>"
    Q_PROPERTY(QString accountLine READ accountLine NOTIFY changed)
    // Bytes, as doubles: QML integers stop at 2^31.
    Q_PROPERTY(double storageUsed READ storageUsed NOTIFY changed)
    Q_PROPERTY(double storageTotal READ storageTotal NOTIFY changed)
    Q_PROPERTY(QString storageLabel READ storageLabel NOTIFY changed)
    // The entries under the storage bar, in order: {key, title, subtitle, icon, trailing
    // (a Trailing), danger, tappable, divider (a line above)}.
    Q_PROPERTY(QVariantList entries READ entries NOTIFY entriesChanged)

public:
    // What ends an entry: the way to another screen, or that activating it copies.
    enum Trailing { NoTrailing, Chevron, Copy };
    Q_ENUM(Trailing)

    explicit ProfilePage(QObject *parent = nullptr);

    bool hasUser() const;
    QString displayName() const;
    QString initial() const;
    QString accountLine() const;
    double storageUsed() const;
    double storageTotal() const;
    QString storageLabel() const;
    QVariantList entries() const { return m_entries; }

    // "администратор" or "пользователь".
    static QString roleText(const QString &role);

    // Each shows its own failures and never throws.
    QCoro::Task<> refresh(bool reportFailure);
    QCoro::Task<> rename();
    QCoro::Task<> changePassword();
    QCoro::Task<> signOut();
    void copyWebdav();

    // The forms QML calls.
    // The page is shown for the first time: a refresh whose failure nobody hears of.
    Q_INVOKABLE void shown();
    // Pull-to-refresh: a failure goes to the message bar.
    Q_INVOKABLE void pull();
    Q_INVOKABLE void startRename();
    // An entry chosen by its key.
    Q_INVOKABLE void activate(const QString &key);

signals:
    void changed();
    // Just before the entries change: a list keeps its current entry by key across it.
    void entriesAboutToChange();
    void entriesChanged();

private:
    void sessionChanged();
    QVariantList buildEntries() const;

    QVariantList m_entries;
    bool m_shown = false;
};
