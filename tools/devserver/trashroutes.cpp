/*
 * Serves the caller's trash: listing, restoring items back into the drive, purging chosen items
 * and emptying everything. Every handler matches items by id and by the caller's username, so
 * another user's items are never seen or touched. Restore and purge answer per id in "done" and
 * "errors" arrays, and each handler calls persist once after its loop.
 */
#include "trashroutes.h"

#include "servercontext.h"

#include <QDir>
#include <QJsonArray>

#include <algorithm>

namespace devserver {

using Access = Router::Access;

namespace {
// Also returned for an id that belongs to another user, so that case looks the same as an unknown
// id.
const QString missing = QStringLiteral("Объект не найден в корзине");
}

void TrashRoutes::install(Router &r) {
    r.add("GET", "/api/v1/trash", Access::User, [this](Call &c) { list(c); });
    r.add("POST", "/api/v1/trash/restore", Access::User, [this](Call &c) { restore(c); });
    r.add("POST", "/api/v1/trash/delete", Access::User, [this](Call &c) { purge(c); });
    r.add("POST", "/api/v1/trash/empty", Access::User, [this](Call &c) { empty(c); });
}

void TrashRoutes::list(Call &call) {
    m_ctx.purgeExpiredTrash();
    QList<StateStore::TrashItem> own;
    for (const auto &item : std::as_const(m_ctx.state().trash))
        if (item.username == call.username) own.append(item);
    // Newest deletion first; stable_sort keeps the stored order among items deleted at the same
    // moment.
    std::stable_sort(own.begin(), own.end(),
                     [](const auto &a, const auto &b) { return a.deletedAt > b.deletedAt; });
    QJsonArray items;
    for (const auto &item : std::as_const(own))
        items.append(m_ctx.trashJson(item));
    call.send(QJsonObject{{"items", items}});
}

void TrashRoutes::restore(Call &call) {
    const auto body = call.json();
    if (!body) return;
    const Drive drive = m_ctx.drive(call.username);
    QJsonArray done;
    QJsonArray errors;
    // A missing or non-array "ids" gives an empty loop and an answer with both arrays empty.
    for (const QJsonValue &v : body->value("ids").toArray()) {
        const QString id = v.toString();
        auto &trash = m_ctx.state().trash;
        const auto it = std::find_if(trash.begin(), trash.end(), [&](const auto &t) {
            return t.id == id && t.username == call.username;
        });
        if (it == trash.end()) {
            errors.append(QJsonObject{{"path", id}, {"error", missing}});
            continue;
        }
        // The original folder may be gone or the name taken meanwhile.
        const QString target = drive.freePath(it->path);
        // The parent folder is created first because rename does not create missing directories.
        const QString folder = drive.diskPath(Drive::parentOf(target));
        if (!QDir().mkpath(folder) ||
            !QDir().rename(m_ctx.trashPath(*it), drive.diskPath(target))) {
            errors.append(QJsonObject{{"path", it->path}, {"error", "Не удалось восстановить"}});
            continue;
        }
        // Usage is charged with the size measured on disk after the move.
        m_ctx.addUsage(call.username, Drive::sizeOnDisk(drive.diskPath(target)));
        m_ctx.log(call, "restore", target);
        // Erased only after its last use, since erase invalidates it.
        trash.erase(it);
        done.append(id);
    }
    m_ctx.persist();
    call.send(QJsonObject{{"done", done}, {"errors", errors}});
}

void TrashRoutes::purge(Call &call) {
    const auto body = call.json();
    if (!body) return;
    QJsonArray done;
    QJsonArray errors;
    for (const QJsonValue &v : body->value("ids").toArray()) {
        const QString id = v.toString();
        const auto &trash = m_ctx.state().trash;
        const auto it = std::find_if(trash.begin(), trash.end(), [&](const auto &t) {
            return t.id == id && t.username == call.username;
        });
        if (it == trash.end()) {
            errors.append(QJsonObject{{"path", id}, {"error", missing}});
            continue;
        }
        // The path is read for the log before the purge, which goes by id alone.
        m_ctx.log(call, "purge", it->path);
        m_ctx.purgeTrashItem(id);
        done.append(id);
    }
    m_ctx.persist();
    call.send(QJsonObject{{"done", done}, {"errors", errors}});
}

void TrashRoutes::empty(Call &call) {
    // All ids are gathered before any purge, so the walk over the trash list is finished before
    // purgeTrashItem runs.
    QStringList ids;
    for (const auto &item : std::as_const(m_ctx.state().trash))
        if (item.username == call.username) ids.append(item.id);
    for (const QString &id : std::as_const(ids))
        m_ctx.purgeTrashItem(id);
    // One log entry for the whole emptying with the count; an empty trash still logs a count of 0
    // and answers with empty arrays.
    m_ctx.log(call, "purge", QStringLiteral("корзина очищена (%1)").arg(ids.size()));
    m_ctx.persist();
    call.send(QJsonObject{{"done", QJsonArray::fromStringList(ids)}, {"errors", QJsonArray()}});
}

} // namespace devserver
