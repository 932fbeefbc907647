/*
 * AdminUserList turns each User into the roles the accounts list draws, remembering the signed-in
 * account's id so its row is marked own. UsersTab loads the rows through LoadState from the admin
 * users call and builds each row's menu. It maps a menu choice to an edit, toggle or delete
 * coroutine. Edit reloads the list only when the dialog saved, and toggle and delete reload after
 * their request returns, each checked through a QPointer because the tab may be destroyed while
 * awaiting. The own account accepts only Edit.
 */
#include "admin/userstab.h"

#include "admin/adminquota.h"
#include "admin/userdialog.h"
#include "apiclient.h"
#include "appsession.h"
#include "formatting.h"
#include "interaction.h"
#include "messenger.h"
#include "paths.h"

#include <QPointer>
#include <QVariantMap>

#include <algorithm>
#include <memory>
#include <utility>

QVariant AdminUserList::recordData(const User &user, int role) const {
    switch (role) {
    case IdRole:
        return user.id;
    case TitleRole:
        return title(user);
    case SubtitleRole:
        return subtitle(user);
    case InitialRole:
        return initialOf(user.displayName);
    case DisabledRole:
        return user.disabled;
    case OwnRole:
        return isOwn(user.id);
    case LimitedRole:
        // A quota below 1 byte (0 or negative) means no limit, so no usage bar is drawn.
        return user.quota >= 1;
    case FillRole:
        return fill(user);
    case CriticalRole:
        return critical(user);
    default:
        return {};
    }
}

QHash<int, QByteArray> AdminUserList::roleNames() const {
    return {{IdRole, "userId"},       {TitleRole, "title"},       {SubtitleRole, "subtitle"},
            {InitialRole, "initial"}, {DisabledRole, "disabled"}, {OwnRole, "own"},
            {LimitedRole, "limited"}, {FillRole, "fill"},         {CriticalRole, "critical"}};
}

void AdminUserList::reset(QList<User> users, QString ownId) {
    // Set before the rows are replaced, so every OwnRole read after the reset compares against the
    // new id.
    m_ownId = std::move(ownId);
    RecordListModel::reset(std::move(users));
}

QString AdminUserList::title(const User &user) {
    QString text = user.displayName;
    if (user.role == QLatin1String("admin")) text += QStringLiteral(" · админ");
    if (user.disabled) text += QStringLiteral(" · отключён");
    return text;
}

QString AdminUserList::subtitle(const User &user) {
    return user.username + QStringLiteral(" · ") + fmtSize(user.used) + QStringLiteral(" / ") +
           AdminQuota::label(user.quota);
}

// Example: used 950 of a quota of 1000 gives 0.95; use beyond the quota clamps to 1; quota 0
// returns 0 instead of dividing by zero.
double AdminUserList::fill(const User &user) {
    if (user.quota < 1) return 0;
    return std::clamp(double(user.used) / double(user.quota), 0.0, 1.0);
}

bool AdminUserList::critical(const User &user) {
    // Strictly above 0.9: 900 of 1000 bytes is not critical, 901 is.
    return user.quota >= 1 && fill(user) > 0.9;
}

UsersTab::UsersTab(QObject *parent) : QObject(parent) {}

QVariantList UsersTab::actions(const QString &id) const {
    auto item = [](Act act, const QString &text) {
        return QVariantMap{{QStringLiteral("value"), int(act)}, {QStringLiteral("text"), text}};
    };
    QVariantList list{item(Edit, QStringLiteral("Изменить"))};
    const User *user = m_accounts.find(id);
    // An unknown id or the own account gets only Edit.
    if (!user || m_accounts.isOwn(id)) return list;
    list.append(
        item(Toggle, user->disabled ? QStringLiteral("Включить") : QStringLiteral("Отключить")));
    list.append(item(Delete, QStringLiteral("Удалить")));
    return list;
}

QCoro::Task<> UsersTab::load() {
    const std::shared_ptr<ApiClient> api = AppSession::currentApi();
    if (!api) co_return;
    QCoro::Task<LoadState::Outcome> loading =
        m_load.run(api->adminUsers(), [this](QList<User> users) {
            // Read when the data arrives; with nobody signed in it stays empty, and isOwn then
            // matches no row.
            QString own;
            if (AppSession *session = AppSession::instance(); session && session->user())
                own = session->user()->id;
            m_accounts.reset(std::move(users), own);
            return false;
        });
    co_await std::move(loading);
}

QCoro::Task<> UsersTab::edit(std::optional<User> user) {
    QPointer<UsersTab> self(this);
    // showFor also waits out a save still running after the dialog closed, so a late store still
    // triggers the reload.
    const bool saved = co_await UserDialog::showFor(std::move(user));
    if (saved && self) co_await self->load();
}

QCoro::Task<> UsersTab::toggle(User user) {
    const std::shared_ptr<ApiClient> api = AppSession::currentApi();
    if (!api) co_return;
    QPointer<UsersTab> self(this);
    // The flip is computed from the copy taken when the menu was chosen.
    const bool disable = !user.disabled;
    const JsonFields change{{QStringLiteral("disabled"), disable}};
    co_await api->adminUpdateUser(user.id, change);
    showSnack(disable ? QStringLiteral("Пользователь отключён")
                      : QStringLiteral("Пользователь включён"));
    if (self) co_await self->load();
}

QCoro::Task<> UsersTab::remove(User user) {
    QPointer<UsersTab> self(this);
    // The question carries a choice of its own, so it is a dialog of its own: it answers a
    // Files when confirmed and nothing otherwise.
    const QVariantMap properties{
        {QStringLiteral("title"), QStringLiteral("Удалить ") + user.displayName + u'?'}};
    QCoro::Task<QVariant> asked = Interaction::present(
        Interaction::Presentation::Dialog, QStringLiteral("DeleteUserDialogView"), properties);
    const QVariant answer = co_await std::move(asked);
    const std::shared_ptr<ApiClient> api = AppSession::currentApi();
    // An invalid answer means the dialog closed without confirming; the API is fetched only after
    // it closes because the session may end while it is open.
    if (!answer.isValid() || !api) co_return;
    // The flag is true only when the dialog answered KeepFiles.
    co_await api->adminDeleteUser(user.id, answer.toInt() == KeepFiles);
    showSnack(QStringLiteral("Пользователь удалён"));
    if (self) co_await self->load();
}

void UsersTab::reload() {
    spawn(load());
}

void UsersTab::create() {
    spawn(edit(std::nullopt));
}

void UsersTab::startEdit(const QString &id) {
    act(id, Edit);
}

void UsersTab::act(const QString &id, Act act) {
    const User *found = m_accounts.find(id);
    // The own account is only edited: disabling or deleting it would lock the editor out.
    if (!found || (m_accounts.isOwn(id) && act != Edit)) return;
    // Copied so each coroutine keeps its own User even if a reload replaces the model's rows
    // meanwhile.
    const User user = *found;
    switch (act) {
    case Edit:
        spawn(edit(user));
        break;
    case Toggle:
        spawn(toggle(user));
        break;
    case Delete:
        spawn(remove(user));
        break;
    }
}
