/*
 * Implements the administrator API: server statistics, listing, creating, editing and deleting
 * accounts, server settings, the activity log and every user's sessions. install binds each
 * handler to its path at Admin access. Handlers that change state validate the request, then log
 * the action, persist and answer once. updateUser and saveSettings edit a copy and assign it back
 * only after every check has passed, so a refused request changes nothing. Helpers in the
 * anonymous namespace check usernames, byte and day counts and the public URL, and measure the
 * process's resident memory.
 */
#include "adminroutes.h"

#include "secrets.h"
#include "servercontext.h"

#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSysInfo>
#include <QUrl>

#include <algorithm>
#include <optional>
#include <thread>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <psapi.h> // needs windows.h first
#else
#include <unistd.h>
#endif

namespace devserver {

using Access = Router::Access;

namespace {

// Gives this process's resident memory in bytes, or 0 when it cannot be read. On Windows it is the
// working set. Elsewhere it is the page count from statm times the page size, e.g. 2500 pages ×
// 4096 bytes = 10,240,000 bytes.
qint64 residentBytes() {
#ifdef _WIN32
    PROCESS_MEMORY_COUNTERS counters{};
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
    return qint64(counters.WorkingSetSize);
#else
    // Linux: the second field of statm is the resident set in pages.
    QFile statm("/proc/self/statm");
    if (!statm.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    // A statm line with fewer than two fields also gives 0.
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : 0;
#endif
}

bool validUsername(const QString &name) {
    // The pattern allows one leading letter, digit or underscore, then up to 63 more characters
    // that may also be a dot or dash. That makes 1 to 64 characters, never starting with a dot or
    // dash: a.b passes and .ab fails. The static pattern is compiled only once.
    static const QRegularExpression pattern("^[A-Za-z0-9_][A-Za-z0-9._-]{0,63}$");
    return pattern.match(name).hasMatch();
}

// A whole number of bytes or days, not below zero: a text, a fraction or a negative number is
// refused rather than read as 0, which would mean unlimited or never.
std::optional<qint64> wholeCount(const QJsonValue &value) {
    // JSON numbers are doubles, so a text, boolean or null is refused here.
    if (!value.isDouble()) return std::nullopt;
    // toInteger gives its default when the number is not an exact integer. So 1.5 yields -1 and is
    // refused on the next line, while 1048576 comes back unchanged.
    const qint64 n = value.toInteger(-1);
    if (n < 0 || value.toInteger(0) != n) return std::nullopt; // not exact in a qint64
    return n;
}

QString notBoolean(const QString &member) {
    return QStringLiteral("Значение «%1» должно быть true или false").arg(member);
}

// Share links start with it: a web address of its own, or nothing for the server's.
bool validPublicUrl(const QString &text) {
    // An empty text is accepted and stands for the server's own address.
    if (text.isEmpty()) return true;
    // Whitespace, ? and # are checked by hand because share links start with this text, and a
    // query or fragment inside the prefix would swallow the rest of each link.
    for (const QChar c : text)
        if (c.isSpace() || c == QLatin1Char('?') || c == QLatin1Char('#')) return false;
    const QUrl url(text, QUrl::StrictMode);
    // Only http or https with a host and no user-info part is accepted. StrictMode makes QUrl
    // reject malformed input instead of repairing it.
    return url.isValid() && (url.scheme() == "http" || url.scheme() == "https") &&
           !url.host().isEmpty() && url.userInfo().isEmpty();
}

const QString quotaError = QStringLiteral("Квота должна быть целым неотрицательным числом байт");

} // namespace

// Every route needs Admin access; in the paths with a group, the id becomes call.captures[0].
void AdminRoutes::install(Router &r) {
    r.add("GET", "/api/v1/admin/stats", Access::Admin, [this](Call &c) { stats(c); });
    r.add("GET", "/api/v1/admin/users", Access::Admin, [this](Call &c) { users(c); });
    r.add("POST", "/api/v1/admin/users", Access::Admin, [this](Call &c) { createUser(c); });
    r.add("PATCH", "/api/v1/admin/users/([^/]+)", Access::Admin,
          [this](Call &c) { updateUser(c); });
    r.add("DELETE", "/api/v1/admin/users/([^/]+)", Access::Admin,
          [this](Call &c) { deleteUser(c); });
    r.add("GET", "/api/v1/admin/settings", Access::Admin, [this](Call &c) { settings(c); });
    r.add("PUT", "/api/v1/admin/settings", Access::Admin, [this](Call &c) { saveSettings(c); });
    r.add("GET", "/api/v1/admin/activity", Access::Admin, [this](Call &c) { activity(c); });
    r.add("GET", "/api/v1/admin/sessions", Access::Admin, [this](Call &c) { sessions(c); });
    r.add("DELETE", "/api/v1/admin/sessions/([^/]+)", Access::Admin,
          [this](Call &c) { revokeSession(c); });
}

// Counts admins that can still sign in, leaving out disabled ones; the last-admin check in
// updateUser relies on this.
int AdminRoutes::adminCount() const {
    const auto &all = m_ctx.state().users;
    return static_cast<int>(std::count_if(
        all.begin(), all.end(), [](const auto &u) { return u.role == "admin" && !u.disabled; }));
}

void AdminRoutes::stats(Call &call) {
    // Every user's drive is walked on each request, so the cost grows with the number of stored
    // files. Folders are counted but add no bytes, and trash is summed from the state's trash
    // entries rather than walked.
    qint64 files = 0, folders = 0, used = 0, trash = 0;
    for (const auto &u : std::as_const(m_ctx.state().users)) {
        m_ctx.drive(u.username).walk([&](const Drive::Item &item) {
            if (item.info.isDir()) {
                ++folders;
            } else {
                ++files;
                used += item.info.size();
            }
        });
    }
    for (const auto &t : std::as_const(m_ctx.state().trash))
        trash += t.size;
    // uptime is whole seconds since startedAt. memory.sys is 0 when residentBytes could not read
    // it. The user, session and share counts are the sizes of the stored lists.
    call.send(QJsonObject{
        {"version", QStringLiteral("1.0.0")},
        {"hostname", QSysInfo::machineHostName()},
        {"os", QSysInfo::prettyProductName()},
        {"arch", QSysInfo::currentCpuArchitecture()},
        {"cpus", static_cast<int>(std::thread::hardware_concurrency())},
        {"uptime", m_ctx.startedAt().secsTo(QDateTime::currentDateTimeUtc())},
        {"memory", QJsonObject{{"sys", residentBytes()}}},
        {"dataDir", m_ctx.dataDir()},
        {"ffmpeg", false},
        {"urls", QJsonArray{m_ctx.baseUrl()}},
        {"users", m_ctx.state().users.size()},
        {"sessions", m_ctx.state().sessions.size()},
        {"shares", m_ctx.state().shares.size()},
        {"storage",
         QJsonObject{{"files", files}, {"folders", folders}, {"used", used}, {"trash", trash}}},
        {"disk", m_ctx.diskJson()}});
}

void AdminRoutes::users(Call &call) {
    QJsonArray list;
    for (const auto &u : std::as_const(m_ctx.state().users))
        list.append(m_ctx.userJson(u));
    call.send(QJsonObject{{"users", list}});
}

void AdminRoutes::createUser(Call &call) {
    const auto body = call.json();
    if (!body) return;
    const QString username = body->value("username").toString().trimmed();
    const QString password = body->value("password").toString();
    // toString("user") also gives user when role is absent or not a string, so only a string other
    // than admin or user is refused below.
    const QString role = body->value("role").toString("user");
    // The checks run as username, password, strength, role, quota and only then uniqueness, so a
    // malformed request gets 400 even when the name is taken.
    if (!validUsername(username)) {
        call.fail(400, "bad_request",
                  "Логин может содержать только латинские буквы, цифры, точку, дефис и "
                  "подчёркивание");
        return;
    }
    if (password.isEmpty()) {
        call.fail(400, "bad_request", "Пароль не может быть пустым");
        return;
    }
    if (const QString weak = Secrets::passwordError(body->value("password")); !weak.isEmpty()) {
        call.fail(400, "bad_request", weak);
        return;
    }
    if (role != "admin" && role != "user") {
        call.fail(400, "bad_request", "Неизвестная роль");
        return;
    }
    // Without a quota member the server-wide default applies; a quota that is present but invalid
    // is refused, with no fallback to the default.
    std::optional<qint64> quota = m_ctx.state().settings.defaultQuota;
    if (body->contains("quota")) quota = wholeCount(body->value("quota"));
    if (!quota) {
        call.fail(400, "bad_request", quotaError);
        return;
    }
    if (m_ctx.state().user(username)) {
        call.fail(409, "exists", "Пользователь с таким логином уже существует");
        return;
    }
    const auto &user = m_ctx.addUser(username, password,
                                     body->value("displayName").toString().trimmed(), role, *quota);
    m_ctx.log(call, "user_create", username);
    m_ctx.persist();
    call.send(m_ctx.userJson(user));
}

void AdminRoutes::updateUser(Call &call) {
    const auto body = call.json();
    if (!body) return;
    // The user is looked up by the id from the path, not by username.
    StateStore::User *user = m_ctx.state().userById(call.captures.value(0));
    if (!user) {
        call.fail(404, "not_found", "Пользователь не найден");
        return;
    }
    // This is taken before any edit, so the last-admin rule can compare the user's state before
    // and after this request.
    const bool wasActiveAdmin = user->role == "admin" && !user->disabled;
    // All edits go to this copy. Any refusal below returns before the stored user is touched, so a
    // request is applied whole or not at all.
    StateStore::User changed = *user;
    QStringList what;
    if (body->contains("displayName")) {
        changed.displayName = body->value("displayName").toString().trimmed();
        what << "имя";
    }
    if (body->contains("role")) {
        // A non-string role reads as empty and is refused like any unknown role.
        changed.role = body->value("role").toString();
        if (changed.role != "admin" && changed.role != "user") {
            call.fail(400, "bad_request", "Неизвестная роль");
            return;
        }
        what << "роль";
    }
    if (body->contains("quota")) {
        const std::optional<qint64> quota = wholeCount(body->value("quota"));
        if (!quota) {
            call.fail(400, "bad_request", quotaError);
            return;
        }
        changed.quota = *quota;
        what << "квота";
    }
    if (body->contains("disabled")) {
        // Only a real JSON boolean is accepted, so 0 or "false" get 400 instead of being read as
        // false.
        if (!body->value("disabled").isBool()) {
            call.fail(400, "bad_request", notBoolean("disabled"));
            return;
        }
        changed.disabled = body->value("disabled").toBool();
        what << (changed.disabled ? "отключён" : "включён");
    }
    const bool reset = body->contains("password");
    if (reset) {
        const QString password = body->value("password").toString();
        if (password.isEmpty()) {
            call.fail(400, "bad_request", "Пароль не может быть пустым");
            return;
        }
        if (const QString weak = Secrets::passwordError(body->value("password")); !weak.isEmpty()) {
            call.fail(400, "bad_request", weak);
            return;
        }
        changed.salt = Secrets::salt();
        changed.hash = Secrets::hashPassword(password, changed.salt);
        what << "пароль";
    }
    // adminCount still includes this user. With two active admins, demoting one sees 2 and passes;
    // with one, it sees 1 and is refused.
    const bool staysActiveAdmin = changed.role == "admin" && !changed.disabled;
    if (wasActiveAdmin && !staysActiveAdmin && adminCount() <= 1) {
        call.fail(400, "bad_request", "Нельзя отключить или понизить последнего администратора");
        return;
    }
    *user = changed;
    // Whoever held the old password may hold a token too: a reset signs the user out
    // everywhere, except the administrator's own device when they reset their own.
    if (user->disabled || reset)
        m_ctx.state().sessions.removeIf([&](const auto &s) {
            // When the user is disabled, even the request's own session is removed, so an
            // administrator who disables their own account is signed out too.
            return s.username == user->username && (user->disabled || s.id != call.sessionId);
        });
    // The log detail lists the fields the body carried, in the order they were checked, after the
    // username; a body with none of them logs only the username.
    m_ctx.log(call, "user_update",
              user->username + (what.isEmpty() ? QString() : ": " + what.join(", ")));
    m_ctx.persist();
    call.send(m_ctx.userJson(*user));
}

void AdminRoutes::deleteUser(Call &call) {
    const StateStore::User *user = m_ctx.state().userById(call.captures.value(0));
    if (!user) {
        call.fail(404, "not_found", "Пользователь не найден");
        return;
    }
    // The target is compared by username with the caller, so an administrator cannot remove their
    // own account through this route.
    if (user->username == call.username) {
        call.fail(400, "bad_request", "Нельзя удалить самого себя");
        return;
    }
    // The name is copied before removeUser so that the log line does not read through user after
    // the store has changed.
    const QString username = user->username;
    // Only files=keep keeps the user's files; any other value, or none, passes false.
    const bool keep = call.queryValue("files") == "keep";
    // When removeUser reports failure, the request ends with 500 and nothing is logged or
    // persisted here.
    if (!m_ctx.removeUser(username, keep)) {
        call.fail(500, "error", "Не удалось сохранить файлы пользователя");
        return;
    }
    m_ctx.log(call, "user_delete", username + (keep ? " (файлы сохранены)" : QString()));
    m_ctx.persist();
    call.send(QJsonObject{{"ok", true}});
}

void AdminRoutes::settings(Call &call) {
    call.send(StateStore::settingsJson(m_ctx.state().settings));
}

void AdminRoutes::saveSettings(Call &call) {
    const auto body = call.json();
    if (!body) return;
    // Edits a copy. Every refuse returns before the copy is assigned back, so one bad member
    // leaves all settings unchanged.
    auto s = m_ctx.state().settings;
    // refuse returns void, which lets each check end with return refuse(...).
    const auto refuse = [&call](const QString &text) { call.fail(400, "bad_request", text); };
    if (body->contains("serverName")) {
        if (!body->value("serverName").isString())
            return refuse(QStringLiteral("Название сервера должно быть текстом"));
        s.serverName = body->value("serverName").toString().trimmed();
    }
    if (body->contains("publicUrl")) {
        const QJsonValue value = body->value("publicUrl");
        // The value is trimmed both for the check and for storing, so surrounding spaces are
        // dropped rather than refused.
        if (!value.isString() || !validPublicUrl(value.toString().trimmed()))
            return refuse(QStringLiteral("Публичный адрес должен начинаться с http:// или "
                                         "https:// и не содержать пробелов, «?» и «#»"));
        s.publicUrl = value.toString().trimmed();
    }
    if (body->contains("defaultQuota")) {
        const std::optional<qint64> quota = wholeCount(body->value("defaultQuota"));
        if (!quota)
            return refuse(QStringLiteral(
                "Квота для новых пользователей должна быть целым неотрицательным числом байт"));
        s.defaultQuota = *quota;
    }
    if (body->contains("trashDays")) {
        const std::optional<qint64> days = wholeCount(body->value("trashDays"));
        if (!days)
            return refuse(QStringLiteral(
                "Срок хранения в корзине должен быть целым неотрицательным числом дней"));
        s.trashDays = *days;
    }
    // The chosen branch of the conditional is a reference to the matching bool field, so the
    // assignment sets that field. A missing flag keeps its value, and a non-boolean one is
    // refused.
    for (const char *flag : {"registration", "webdav", "sharing"}) {
        if (!body->contains(flag)) continue;
        if (!body->value(flag).isBool()) return refuse(notBoolean(QString::fromLatin1(flag)));
        const bool on = body->value(flag).toBool();
        (flag == QLatin1String("registration") ? s.registration
         : flag == QLatin1String("webdav")     ? s.webdav
                                               : s.sharing) = on;
    }
    // The copy is stored in one step only after every member has passed; the response echoes what
    // was stored.
    m_ctx.state().settings = s;
    m_ctx.log(call, "settings");
    m_ctx.persist();
    call.send(StateStore::settingsJson(s));
}

void AdminRoutes::activity(Call &call) {
    bool ok = false;
    // limit becomes 100 when it is missing, not a number or not positive, and is capped at 1000:
    // limit=5000 gives 1000, limit=abc gives 100.
    int limit = call.queryValue("limit").toInt(&ok);
    if (!ok || limit <= 0) limit = 100;
    limit = std::min(limit, 1000);
    const auto &events = m_ctx.state().events;
    QJsonArray list;
    // Reads from the last stored event backwards and stops once limit entries are collected, so
    // the answer lists the latest stored events first.
    for (qsizetype i = events.size() - 1; i >= 0 && list.size() < limit; --i) {
        const auto &e = events[i];
        list.append(QJsonObject{{"time", Drive::isoTime(e.time)},
                                {"user", e.user},
                                {"ip", e.ip},
                                {"action", e.action},
                                {"detail", e.detail}});
    }
    call.send(QJsonObject{{"events", list}});
}

void AdminRoutes::sessions(Call &call) {
    // Sorts a copy, leaving the stored order alone, with the most recently seen session first.
    auto all = m_ctx.state().sessions;
    std::stable_sort(all.begin(), all.end(),
                     [](const auto &a, const auto &b) { return a.lastSeen > b.lastSeen; });
    QJsonArray list;
    for (const auto &s : std::as_const(all))
        list.append(m_ctx.sessionJson(s, call.sessionId));
    call.send(QJsonObject{{"sessions", list}});
}

void AdminRoutes::revokeSession(Call &call) {
    auto &all = m_ctx.state().sessions;
    // Unlike the account route, this matches any user's session.
    const auto it = std::find_if(all.begin(), all.end(),
                                 [&](const auto &s) { return s.id == call.captures.value(0); });
    if (it == all.end()) {
        call.fail(404, "not_found", "Сеанс не найден");
        return;
    }
    // Logged before erase because the message reads it->username and it->device, which the erase
    // invalidates.
    m_ctx.log(call, "logout", it->username + ": отключено устройство " + it->device);
    all.erase(it);
    m_ctx.persist();
    call.send(QJsonObject{{"ok", true}});
}

} // namespace devserver
