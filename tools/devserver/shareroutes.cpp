/*
 * Serves share links from the shared state's share list: owners list, create and delete their own
 * links, and the public /s/ route downloads a shared file by link id. Creating and deleting change
 * ServerContext::state() and persist before answering. A download raises the share's counter and
 * persists after the file is streamed. Link passwords are kept only as a salt and a hash made by
 * Secrets.
 */
#include "shareroutes.h"

#include "fileroutes.h"
#include "secrets.h"
#include "servercontext.h"

#include <QJsonArray>

#include <algorithm>

namespace devserver {

using Access = Router::Access;

void ShareRoutes::install(Router &r) {
    r.add("GET", "/api/v1/shares", Access::User, [this](Call &c) { list(c); });
    r.add("POST", "/api/v1/shares", Access::User, [this](Call &c) { create(c); });
    r.add("DELETE", "/api/v1/shares/([^/]+)", Access::User, [this](Call &c) { remove(c); });
    r.add("GET", "/s/([^/]+)", Access::Public, [this](Call &c) { open(c); });
}

void ShareRoutes::list(Call &call) {
    std::optional<QString> path;
    // Without a path every share of the caller is listed; with one, only shares of that exact
    // server path. When serverPath gives nothing, the handler stops without sending anything
    // itself.
    if (call.hasQuery("path")) {
        path = FileRoutes::serverPath(call, call.queryValue("path"));
        if (!path) return;
    }
    QJsonArray shares;
    for (const auto &s : std::as_const(m_ctx.state().shares))
        if (s.username == call.username && (!path || s.path == *path))
            shares.append(m_ctx.shareJson(s));
    call.send(QJsonObject{{"shares", shares}});
}

void ShareRoutes::create(Call &call) {
    const auto body = call.json();
    if (!body) return;
    if (!m_ctx.state().settings.sharing) {
        call.fail(403, "forbidden", "Публичные ссылки отключены на сервере");
        return;
    }
    const auto path = FileRoutes::serverPath(call, body->value("path").toString());
    if (!path) return;
    const Drive drive = m_ctx.drive(call.username);
    // The drive root is never shared; the root and a missing path get the same 404.
    if (*path == "/" || !drive.exists(*path)) {
        call.fail(404, "not_found", "Файл не найден");
        return;
    }
    QDateTime expiresAt;
    const QJsonValue expiry = body->value("expiresAt");
    // A missing, non-string or empty expiresAt leaves expiresAt invalid, which open() treats as
    // never expiring. Any other text must parse as ISO 8601 with milliseconds.
    if (expiry.isString() && !expiry.toString().isEmpty()) {
        expiresAt = QDateTime::fromString(expiry.toString(), Qt::ISODateWithMs);
        if (!expiresAt.isValid()) {
            call.fail(400, "bad_request", "Неверный срок действия");
            return;
        }
    }
    StateStore::Share share;
    share.id = Secrets::randomId(9);
    share.username = call.username;
    share.path = *path;
    share.name = Drive::baseName(*path);
    share.dir = QFileInfo(drive.diskPath(*path)).isDir();
    const QString password = body->value("password").toString();
    // An empty password means no protection: hash stays empty and open() skips the check.
    if (!password.isEmpty()) {
        share.salt = Secrets::salt();
        share.hash = Secrets::hashPassword(password, share.salt);
    }
    share.expiresAt = expiresAt;
    share.createdAt = QDateTime::currentDateTimeUtc();
    // Persisted before the reply, so an answered share is already durable.
    m_ctx.state().shares.append(share);
    m_ctx.log(call, "share_create", *path);
    m_ctx.persist();
    call.send(m_ctx.shareJson(share));
}

void ShareRoutes::remove(Call &call) {
    auto &shares = m_ctx.state().shares;
    const auto it = std::find_if(shares.begin(), shares.end(), [&](const auto &s) {
        // Matching the owner too means another user's share id is answered exactly like an unknown
        // one.
        return s.id == call.captures.value(0) && s.username == call.username;
    });
    if (it == shares.end()) {
        call.fail(404, "not_found", "Ссылка не найдена");
        return;
    }
    // Logged before erase, which invalidates it.
    m_ctx.log(call, "share_delete", it->path);
    shares.erase(it);
    m_ctx.persist();
    call.send(QJsonObject{{"ok", true}});
}

void ShareRoutes::open(Call &call) {
    auto &shares = m_ctx.state().shares;
    const auto it = std::find_if(shares.begin(), shares.end(),
                                 [&](const auto &s) { return s.id == call.captures.value(0); });
    // An invalid expiresAt means no expiry; an expired link gets the same 404 as a missing one.
    if (it == shares.end() ||
        (it->expiresAt.isValid() && it->expiresAt < QDateTime::currentDateTimeUtc())) {
        call.fail(404, "not_found", "Ссылка не найдена или истекла");
        return;
    }
    if (!it->hash.isEmpty() &&
        !Secrets::checkPassword(call.queryValue("password"), it->salt, it->hash)) {
        call.fail(401, "password_required", "Для этой ссылки нужен пароль");
        return;
    }
    // Directories are refused outright; stream is tried only for files, and its failure gives the
    // same 404.
    if (it->dir || !FileRoutes::stream(call, m_ctx.drive(it->username).diskPath(it->path))) {
        call.fail(404, "not_found", "Скачать можно только файл");
        return;
    }
    // Counted only when stream reports success; persist makes the new count durable.
    ++it->downloads;
    m_ctx.persist();
}

} // namespace devserver
