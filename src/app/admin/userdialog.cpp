/*
 * Backs the account dialog: QML sets user to load an account (an empty map for a new one), edits
 * the field properties and calls submit, which runs save against the current API client. showFor
 * opens the view with a UserDialogSaves held in its own coroutine frame and passed in as the saves
 * property. Each save counts itself in that object, so once the view answers, showFor waits for
 * every running save to end. It reports success if the view answered true or any save stored.
 * Field setters emit fieldsChanged only on a real change, and setBusy reports busy and error
 * through stateChanged.
 */
#include "admin/userdialog.h"

#include "admin/adminquota.h"
#include "apiclient.h"
#include "appsession.h"
#include "async.h"
#include "interaction.h"
#include "messenger.h"

#include <QCoro/QCoroSignal>
#include <QPointer>
#include <QQmlEngine>

#include <exception>
#include <memory>
#include <utility>

UserDialog::UserDialog(QObject *parent) : QObject(parent) {}

UserDialog::~UserDialog() = default;

QVariantMap UserDialog::user() const {
    return m_user ? toVariant(*m_user) : QVariantMap();
}

void UserDialog::setUser(const QVariantMap &user) {
    if (user.isEmpty()) {
        m_user.reset();
        m_username.clear();
        m_name.clear();
        // A new account starts as quota "0" and role "user", the same values as the member
        // initialisers.
        m_quota = QStringLiteral("0");
        m_role = QStringLiteral("user");
    } else {
        m_user = fromVariant(user);
        m_username = m_user->username;
        m_name = m_user->displayName;
        m_quota = AdminQuota::fieldText(m_user->quota);
        // Any role but "admin" opens as "user" and is sent back as "user", so an account whose
        // role is some other text loses it on save.
        m_role = m_user->role == QLatin1String("admin") ? m_user->role : QStringLiteral("user");
    }
    // Reset on every load, so an edit flag or a typed password from an earlier opening never
    // reaches the next save.
    m_quotaEdited = false;
    m_password.clear();
    emit userChanged();
    emit fieldsChanged();
}

void UserDialog::setSaves(QObject *saves) {
    auto *typed = qobject_cast<UserDialogSaves *>(saves);
    if (typed == m_saves) return;
    m_saves = typed;
    emit savesChanged();
}

QString UserDialog::title() const {
    return m_user ? m_user->displayName : QStringLiteral("Новый пользователь");
}

void UserDialog::setUsername(const QString &text) {
    if (text == m_username) return;
    m_username = text;
    emit fieldsChanged();
}

void UserDialog::setName(const QString &text) {
    if (text == m_name) return;
    m_name = text;
    emit fieldsChanged();
}

void UserDialog::setPassword(const QString &text) {
    if (text == m_password) return;
    m_password = text;
    emit fieldsChanged();
}

void UserDialog::setQuota(const QString &text) {
    // Set before the equality check: writing back the same text still counts as an edit, and save
    // then parses the text instead of sending the exact stored quota.
    m_quotaEdited = true;
    if (text == m_quota) return;
    m_quota = text;
    emit fieldsChanged();
}

void UserDialog::setRole(const QString &role) {
    if (role == m_role) return;
    m_role = role;
    emit fieldsChanged();
}

QString UserDialog::quotaError() const {
    return AdminQuota::error(m_quota);
}

QVariantMap UserDialog::toVariant(const User &user) {
    return {{QStringLiteral("id"), user.id},
            {QStringLiteral("username"), user.username},
            {QStringLiteral("displayName"), user.displayName},
            {QStringLiteral("role"), user.role},
            // Byte counts beyond 2^53 survive QML as text only.
            {QStringLiteral("quota"), QString::number(user.quota)},
            {QStringLiteral("used"), QString::number(user.used)},
            {QStringLiteral("disabled"), user.disabled}};
}

User UserDialog::fromVariant(const QVariantMap &map) {
    User user;
    user.id = map.value(QStringLiteral("id")).toString();
    user.username = map.value(QStringLiteral("username")).toString();
    user.displayName = map.value(QStringLiteral("displayName")).toString();
    user.role = map.value(QStringLiteral("role")).toString();
    // Quota and used travel as text; text that is missing or not a number becomes 0.
    user.quota = map.value(QStringLiteral("quota")).toString().toLongLong();
    user.used = map.value(QStringLiteral("used")).toString().toLongLong();
    user.disabled = map.value(QStringLiteral("disabled")).toBool();
    return user;
}

QCoro::Task<bool> UserDialog::showFor(std::optional<User> user) {
    UserDialogSaves saves;
    // The object lives on this coroutine's frame, so QML must not take ownership and delete it.
    QQmlEngine::setObjectOwnership(&saves, QQmlEngine::CppOwnership);
    QVariantMap properties{{QStringLiteral("saves"), QVariant::fromValue<QObject *>(&saves)}};
    if (user) properties.insert(QStringLiteral("user"), toVariant(*user));
    QCoro::Task<QVariant> shown = Interaction::present(
        Interaction::Presentation::Dialog, QStringLiteral("UserDialogView"), properties);
    const QVariant answer = co_await std::move(shown);
    // Closed while a save runs: its end decides.
    while (saves.running > 0)
        co_await qCoro(&saves, &UserDialogSaves::ended);
    // stored covers a save that finished after the view had already closed with a false answer.
    co_return answer.toBool() || saves.stored;
}

void UserDialog::setBusy(bool busy, std::optional<QString> error) {
    m_busy = busy;
    m_error = std::move(error);
    emit stateChanged();
}

QCoro::Task<bool> UserDialog::save() {
    const std::shared_ptr<ApiClient> api = AppSession::currentApi();
    // A second submit while one is running is refused, so one click cannot send the request twice.
    if (!api || m_busy) co_return false;
    // Unedited, an account's quota goes back to the byte: the field shows it rounded.
    std::optional<qint64> quota;
    if (m_user && !m_quotaEdited)
        quota = m_user->quota;
    else
        quota = AdminQuota::parse(m_quota);
    if (!quota) co_return false; // the field says why
    // The dialog may be destroyed during the await; self and the copied saves pointer are what is
    // read afterwards, never the members directly.
    QPointer<UserDialog> self(this);
    const QPointer<UserDialogSaves> saves = m_saves;
    // Counted before the request starts, so showFor, if the view closes now, waits for this save.
    if (saves) ++saves->running;
    setBusy(true, std::nullopt);
    std::optional<QString> failure;
    try {
        if (!m_user) {
            co_await api->adminCreateUser(m_username.trimmed(), m_password, m_name.trimmed(),
                                          m_role, *quota);
            showSnack(QStringLiteral("Пользователь создан"));
        } else {
            // An update always sends name, role and quota but never the login; the password only
            // when one was typed, so an empty field keeps the old one.
            JsonFields changes{{QStringLiteral("displayName"), m_name.trimmed()},
                               {QStringLiteral("role"), m_role},
                               {QStringLiteral("quota"), *quota}};
            if (!m_password.isEmpty()) changes.append({QStringLiteral("password"), m_password});
            co_await api->adminUpdateUser(m_user->id, changes);
            showSnack(QStringLiteral("Сохранено"));
        }
    } catch (const std::exception &e) {
        failure = errorText(e);
    }
    // The dialog closed meanwhile: a failure has no dialog left to be shown in.
    if (!self && failure) showError(*failure);
    // running is lowered before ended is emitted, so the loop in showFor sees the new count when
    // it wakes.
    if (saves) {
        --saves->running;
        if (!failure) saves->stored = true;
        emit saves->ended();
    }
    // With the dialog gone, the result still reaches the awaiting caller, but no member is
    // touched.
    if (!self) co_return !failure;
    if (failure) {
        self->setBusy(false, failure);
        co_return false;
    }
    self->setBusy(false, std::nullopt);
    emit self->saved();
    co_return true;
}

void UserDialog::submit() {
    // The bool is dropped; QML learns of success through saved and of failure through error.
    spawn(save());
}
