#pragma once

#include "common/keyedlistmodel.h"
#include "common/loadstate.h"
#include "user.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The server's accounts, one row each, in the server's order.
class AdminUserList : public RecordListModel<User> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by UsersTab")

public:
    enum Role {
        IdRole = Qt::UserRole,
        TitleRole,
        SubtitleRole,
        InitialRole,
        DisabledRole,
        // The signed-in administrator's own account: it can only be edited.
        OwnRole,
        // A quota is set: the usage bar is drawn with this fill, in the error colour when
        // over 90 %.
        LimitedRole,
        FillRole,
        CriticalRole,
    };

    using RecordListModel::RecordListModel;

    QHash<int, QByteArray> roleNames() const override;

    void reset(QList<User> users, QString ownId);
    bool isOwn(const QString &id) const { return !m_ownId.isEmpty() && id == m_ownId; }

    // "<name>[ · админ][ · отключён]"
    static QString title(const User &user);
    // "<login> · <used> / <quota>"
    static QString subtitle(const User &user);
    static double fill(const User &user);
    static bool critical(const User &user);

protected:
    QString keyOf(const User &user) const override { return user.id; }
    QVariant recordData(const User &user, int role) const override;

private:
    QString m_ownId;
};

// The accounts tab: lists every account and creates, edits, disables, enables and deletes
// them.
class UsersTab : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(LoadState *loadState READ loadState CONSTANT)
    Q_PROPERTY(AdminUserList *accounts READ accounts CONSTANT)

public:
    // A choice from a row's menu.
    enum Act { Edit, Toggle, Delete };
    Q_ENUM(Act)
    // What the deletion dialog answers when confirmed: the account's files go or stay.
    enum Files { DeleteFiles, KeepFiles };
    Q_ENUM(Files)

    explicit UsersTab(QObject *parent = nullptr);

    LoadState *loadState() { return &m_load; }
    AdminUserList *accounts() { return &m_accounts; }

    // The menu of a row: {value (an Act), text} in order; the own row offers only Edit.
    Q_INVOKABLE QVariantList actions(const QString &id) const;

    QCoro::Task<> load();
    // Opens the account dialog (none: a new account) and reloads when it saved.
    QCoro::Task<> edit(std::optional<User> user);
    QCoro::Task<> toggle(User user);
    QCoro::Task<> remove(User user);

    Q_INVOKABLE void reload();
    Q_INVOKABLE void create();
    Q_INVOKABLE void startEdit(const QString &id);
    Q_INVOKABLE void act(const QString &id, UsersTab::Act act);

private:
    LoadState m_load;
    AdminUserList m_accounts;
};
