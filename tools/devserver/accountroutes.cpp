/*
 * Registers the account endpoints and handles them: public server info, password login, one-time
 * code pairing and, for a signed-in caller, logout, reading and renaming the profile, changing the
 * password, and listing or revoking their own sessions. Each handler reads its input from the Call
 * and reads or edits the shared state through m_ctx. It calls m_ctx.persist() after any change and
 * answers once, with send or fail. Sign-in paths create a session through issueToken; the other
 * handlers act on the username and session id already placed in the Call.
 */
#include "accountroutes.h"

#include "secrets.h"
#include "servercontext.h"

#include <QJsonArray>

#include <algorithm>

namespace devserver {

using Access = Router::Access;

// Paths are regular expressions, and the single group in the session path becomes
// call.captures[0]. Public routes run without a signed-in caller; the handlers behind User routes
// rely on call.username and call.sessionId.
void AccountRoutes::install(Router &r) {
    r.add("GET", "/api/v1/info", Access::Public, [this](Call &c) { info(c); });
    r.add("POST", "/api/v1/auth/login", Access::Public, [this](Call &c) { login(c); });
    r.add("POST", "/api/v1/auth/pair", Access::Public, [this](Call &c) { pair(c); });
    r.add("POST", "/api/v1/auth/logout", Access::User, [this](Call &c) { logout(c); });
    r.add("GET", "/api/v1/me", Access::User, [this](Call &c) { me(c); });
    r.add("PATCH", "/api/v1/me", Access::User, [this](Call &c) { updateMe(c); });
    r.add("POST", "/api/v1/me/password", Access::User, [this](Call &c) { changePassword(c); });
    r.add("GET", "/api/v1/me/sessions", Access::User, [this](Call &c) { sessions(c); });
    r.add("DELETE", "/api/v1/me/sessions/([^/]+)", Access::User,
          [this](Call &c) { revokeSession(c); });
}

void AccountRoutes::info(Call &call) {
    const auto &s = m_ctx.state().settings;
    // An empty server name falls back to a built-in default, so the answer always carries a name.
    // The flags tell a client, before it signs in, whether registration, WebDAV and sharing are
    // on.
    call.send(
        QJsonObject{{"name", s.serverName.isEmpty() ? QStringLiteral("Кируно") : s.serverName},
                    {"version", QStringLiteral("1.0.0")},
                    {"setup", m_ctx.options().setup},
                    {"webdav", s.webdav},
                    {"sharing", s.sharing},
                    {"registration", s.registration}});
}

void AccountRoutes::login(Call &call) {
    const auto body = call.json();
    if (!body) return;
    const QString username = body->value("username").toString().trimmed();
    const QString password = body->value("password").toString();
    StateStore::User *user = m_ctx.state().user(username);
    // An unknown user and a wrong password give the same 401, so the answer does not reveal which
    // logins exist. The failed attempt is still recorded under the name as typed, and then saved.
    if (!user || !Secrets::checkPassword(password, user->salt, user->hash)) {
        m_ctx.state().addEvent(username, call.ip, "login_failed", QString());
        m_ctx.persist();
        call.fail(401, "invalid_credentials", "Неверный логин или пароль");
        return;
    }
    // This runs only after the password has matched, so only someone who knew the password sees
    // the 403 disabled answer.
    if (user->disabled) {
        m_ctx.state().addEvent(username, call.ip, "login_failed", "учётная запись отключена");
        m_ctx.persist();
        call.fail(403, "disabled", "Учётная запись отключена");
        return;
    }
    const QString device = body->value("device").toString();
    QString client = body->value("client").toString();
    // A login that names no client is counted as a web client.
    if (client.isEmpty()) client = "web";
    // issueToken creates the session that the token belongs to. call.username is set next so that
    // the log entry goes to the user who just signed in, because this public route had no caller.
    const QString token = m_ctx.issueToken(user->username, device, client, call.ip);
    call.username = user->username;
    m_ctx.log(call, "login", device);
    m_ctx.persist();
    call.send(QJsonObject{{"token", token}, {"user", m_ctx.userJson(*user)}});
}

void AccountRoutes::pair(Call &call) {
    const auto body = call.json();
    if (!body) return;
    const QString code = body->value("code").toString().trimmed();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    auto &codes = m_ctx.state().pairingCodes;
    // A code matches only when it is non-empty, equal to a stored code and still before its
    // expiresAt. A matching code whose account cannot be found is answered like an unknown one.
    const auto it = std::find_if(codes.begin(), codes.end(), [&](const auto &p) {
        return !code.isEmpty() && p.code == code && p.expiresAt > now;
    });
    StateStore::User *user = it == codes.end() ? nullptr : m_ctx.state().user(it->username);
    if (!user) {
        m_ctx.state().addEvent(QString(), call.ip, "login_failed", "неверный код подключения");
        m_ctx.persist();
        call.fail(401, "invalid_code", "Неверный или устаревший код подключения");
        return;
    }
    // The code is spent here, before the disabled check, so a code for a disabled account cannot
    // be tried again. Both branches persist, which saves the removal.
    codes.erase(it);
    if (user->disabled) {
        m_ctx.persist();
        call.fail(403, "disabled", "Учётная запись отключена");
        return;
    }
    const QString device = body->value("device").toString();
    // Paired devices are always recorded with the client type app, whatever the body says.
    const QString token = m_ctx.issueToken(user->username, device, "app", call.ip);
    call.username = user->username;
    m_ctx.log(call, "pair", device);
    m_ctx.persist();
    call.send(QJsonObject{{"token", token}, {"user", m_ctx.userJson(*user)}});
}

void AccountRoutes::logout(Call &call) {
    // Only the session behind this request's token is removed; the user's other devices stay
    // signed in.
    m_ctx.state().sessions.removeIf([&](const auto &s) { return s.id == call.sessionId; });
    m_ctx.log(call, "logout");
    m_ctx.persist();
    call.send(QJsonObject{{"ok", true}});
}

void AccountRoutes::me(Call &call) {
    call.send(QJsonObject{{"user", m_ctx.userJson(*m_ctx.state().user(call.username))},
                          {"disk", m_ctx.diskJson()}});
}

void AccountRoutes::updateMe(Call &call) {
    const auto body = call.json();
    if (!body) return;
    StateStore::User *user = m_ctx.state().user(call.username);
    // Only displayName can change. A body without it changes nothing, saves nothing and simply
    // returns the current profile.
    if (body->contains("displayName")) {
        const QString name = body->value("displayName").toString().trimmed();
        // The limit counts UTF-16 code units after trimming, so spaces around a short name do not
        // count toward it.
        if (name.size() > 100) {
            call.fail(400, "bad_request", "Слишком длинное имя");
            return;
        }
        user->displayName = name;
        m_ctx.log(call, "user_update", "имя: " + name);
        m_ctx.persist();
    }
    call.send(QJsonObject{{"user", m_ctx.userJson(*user)}});
}

void AccountRoutes::changePassword(Call &call) {
    const auto body = call.json();
    if (!body) return;
    StateStore::User *user = m_ctx.state().user(call.username);
    const QString newPassword = body->value("newPassword").toString();
    // The current password is checked before the new one is examined. A caller who holds only a
    // token therefore gets 403, whatever new password they send.
    if (!Secrets::checkPassword(body->value("oldPassword").toString(), user->salt, user->hash)) {
        call.fail(403, "invalid_password", "Неверный текущий пароль");
        return;
    }
    if (newPassword.isEmpty()) {
        call.fail(400, "bad_request", "Новый пароль не может быть пустым");
        return;
    }
    if (const QString weak = Secrets::passwordError(body->value("newPassword")); !weak.isEmpty()) {
        call.fail(400, "bad_request", weak);
        return;
    }
    // A fresh salt is drawn on every change and the hash is computed with it; both stored fields
    // are replaced together.
    user->salt = Secrets::salt();
    user->hash = Secrets::hashPassword(newPassword, user->salt);
    // Whoever knew the old password may hold a token: every other device signs in again,
    // the one that changed it stays.
    m_ctx.state().sessions.removeIf(
        [&](const auto &s) { return s.username == call.username && s.id != call.sessionId; });
    m_ctx.log(call, "password_change");
    m_ctx.persist();
    call.send(QJsonObject{{"ok", true}});
}

void AccountRoutes::sessions(Call &call) {
    QList<StateStore::Session> own;
    // Only the caller's own sessions are copied out, then ordered with the most recently seen
    // first; stable_sort keeps store order among equal lastSeen times. sessionJson receives the
    // caller's session id, so it can tell which entry is the current device.
    for (const auto &s : std::as_const(m_ctx.state().sessions))
        if (s.username == call.username) own.append(s);
    std::stable_sort(own.begin(), own.end(),
                     [](const auto &a, const auto &b) { return a.lastSeen > b.lastSeen; });
    QJsonArray list;
    for (const auto &s : std::as_const(own))
        list.append(m_ctx.sessionJson(s, call.sessionId));
    call.send(QJsonObject{{"sessions", list}});
}

void AccountRoutes::revokeSession(Call &call) {
    auto &all = m_ctx.state().sessions;
    // The id comes from the path and must also belong to the caller, so another user's session id
    // gets the same 404 as an unknown one.
    const auto it = std::find_if(all.begin(), all.end(), [&](const auto &s) {
        return s.id == call.captures.value(0) && s.username == call.username;
    });
    if (it == all.end()) {
        call.fail(404, "not_found", "Сеанс не найден");
        return;
    }
    // The device name is copied before erase because the iterator is invalid afterwards.
    const QString device = it->device;
    all.erase(it);
    m_ctx.log(call, "logout", "отключено устройство: " + device);
    m_ctx.persist();
    call.send(QJsonObject{{"ok", true}});
}

} // namespace devserver
