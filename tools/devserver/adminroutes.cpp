#include "adminroutes.h"

#include "secrets.h"
#include "servercontext.h"

#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSysInfo>

#include <algorithm>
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
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : 0;
#endif
}

bool validUsername(const QString &name) {
    static const QRegularExpression pattern("^[A-Za-z0-9_][A-Za-z0-9._-]{0,63}$");
    return pattern.match(name).hasMatch();
}

} // namespace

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

int AdminRoutes::adminCount() const {
    const auto &all = m_ctx.state().users;
    return static_cast<int>(std::count_if(
        all.begin(), all.end(), [](const auto &u) { return u.role == "admin" && !u.disabled; }));
}

void AdminRoutes::stats(Call &call) {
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
    const QString role = body->value("role").toString("user");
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
    if (role != "admin" && role != "user") {
        call.fail(400, "bad_request", "Неизвестная роль");
        return;
    }
    if (m_ctx.state().user(username)) {
        call.fail(409, "exists", "Пользователь с таким логином уже существует");
        return;
    }
    const qint64 quota = body->contains("quota") ? body->value("quota").toInteger()
                                                 : m_ctx.state().settings.defaultQuota;
    const auto &user =
        m_ctx.addUser(username, password, body->value("displayName").toString().trimmed(), role,
                      std::max<qint64>(0, quota));
    m_ctx.log(call, "user_create", username);
    m_ctx.persist();
    call.send(m_ctx.userJson(user));
}

void AdminRoutes::updateUser(Call &call) {
    const auto body = call.json();
    if (!body) return;
    StateStore::User *user = m_ctx.state().userById(call.captures.value(0));
    if (!user) {
        call.fail(404, "not_found", "Пользователь не найден");
        return;
    }
    const bool wasActiveAdmin = user->role == "admin" && !user->disabled;
    StateStore::User changed = *user;
    QStringList what;
    if (body->contains("displayName")) {
        changed.displayName = body->value("displayName").toString().trimmed();
        what << "имя";
    }
    if (body->contains("role")) {
        changed.role = body->value("role").toString();
        if (changed.role != "admin" && changed.role != "user") {
            call.fail(400, "bad_request", "Неизвестная роль");
            return;
        }
        what << "роль";
    }
    if (body->contains("quota")) {
        changed.quota = std::max<qint64>(0, body->value("quota").toInteger());
        what << "квота";
    }
    if (body->contains("disabled")) {
        changed.disabled = body->value("disabled").toBool();
        what << (changed.disabled ? "отключён" : "включён");
    }
    if (body->contains("password")) {
        const QString password = body->value("password").toString();
        if (password.isEmpty()) {
            call.fail(400, "bad_request", "Пароль не может быть пустым");
            return;
        }
        changed.salt = Secrets::salt();
        changed.hash = Secrets::hashPassword(password, changed.salt);
        what << "пароль";
    }
    const bool staysActiveAdmin = changed.role == "admin" && !changed.disabled;
    if (wasActiveAdmin && !staysActiveAdmin && adminCount() <= 1) {
        call.fail(400, "bad_request", "Нельзя отключить или понизить последнего администратора");
        return;
    }
    *user = changed;
    if (user->disabled)
        m_ctx.state().sessions.removeIf(
            [&](const auto &s) { return s.username == user->username; });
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
    if (user->username == call.username) {
        call.fail(400, "bad_request", "Нельзя удалить самого себя");
        return;
    }
    const QString username = user->username;
    const bool keep = call.queryValue("files") == "keep";
    m_ctx.removeUser(username, keep);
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
    auto s = m_ctx.state().settings;
    if (body->contains("serverName")) s.serverName = body->value("serverName").toString().trimmed();
    if (body->contains("publicUrl")) s.publicUrl = body->value("publicUrl").toString().trimmed();
    if (body->contains("defaultQuota")) s.defaultQuota = body->value("defaultQuota").toInteger();
    if (body->contains("trashDays")) s.trashDays = body->value("trashDays").toInteger();
    for (const char *flag : {"registration", "webdav", "sharing"}) {
        if (!body->contains(flag)) continue;
        const bool on = body->value(flag).toBool();
        (flag == QLatin1String("registration") ? s.registration
         : flag == QLatin1String("webdav")     ? s.webdav
                                               : s.sharing) = on;
    }
    if (s.defaultQuota < 0 || s.trashDays < 0) {
        call.fail(400, "bad_request", "Значения не могут быть отрицательными");
        return;
    }
    m_ctx.state().settings = s;
    m_ctx.log(call, "settings");
    m_ctx.persist();
    call.send(StateStore::settingsJson(s));
}

void AdminRoutes::activity(Call &call) {
    bool ok = false;
    int limit = call.queryValue("limit").toInt(&ok);
    if (!ok || limit <= 0) limit = 100;
    limit = std::min(limit, 1000);
    const auto &events = m_ctx.state().events;
    QJsonArray list;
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
    const auto it = std::find_if(all.begin(), all.end(),
                                 [&](const auto &s) { return s.id == call.captures.value(0); });
    if (it == all.end()) {
        call.fail(404, "not_found", "Сеанс не найден");
        return;
    }
    m_ctx.log(call, "logout", it->username + ": отключено устройство " + it->device);
    all.erase(it);
    m_ctx.persist();
    call.send(QJsonObject{{"ok", true}});
}

} // namespace devserver
