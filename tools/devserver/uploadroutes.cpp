/*
 * Implements resumable uploads. create registers an upload in the UploadStore and returns its id,
 * chunk appends bytes to the temp file only at the offset the server holds, offset reports
 * progress and cancel drops the upload. When the last byte arrives, or at once for an empty file,
 * finish moves the temp file into the user's drive and records the upload as finished. Later
 * chunk, offset and cancel calls for that id are answered from the finished record, so a client
 * whose last reply was lost sees success.
 */
#include "uploadroutes.h"

#include "fileroutes.h"
#include "servercontext.h"

#include <QDir>
#include <QFile>

#include <httplib.h>

namespace devserver {

using Access = Router::Access;

namespace {

const QString unknownUpload = QStringLiteral("Загрузка не найдена");

// Compares whole seconds, so times differing only in milliseconds match: 10.100 s and 10.900 s
// both give 10.
bool sameSecond(const QDateTime &a, const QDateTime &b) {
    return a.toMSecsSinceEpoch() / 1000 == b.toMSecsSinceEpoch() / 1000;
}

} // namespace

void UploadRoutes::install(Router &r) {
    r.add("POST", "/api/v1/uploads", Access::User, [this](Call &c) { create(c); });
    r.add("PUT", "/api/v1/uploads/([^/]+)", Access::User, [this](Call &c) { chunk(c); });
    r.add("GET", "/api/v1/uploads/([^/]+)", Access::User, [this](Call &c) { offset(c); });
    r.add("DELETE", "/api/v1/uploads/([^/]+)", Access::User, [this](Call &c) { cancel(c); });
}

// Matches only PUT on a path with a non-empty id and no further slash: "/api/v1/uploads/abc" sets
// id to "abc", "/api/v1/uploads/abc/x" is rejected.
bool UploadRoutes::isChunk(const std::string &method, const QString &path, QString *id) {
    static const QString prefix = QStringLiteral("/api/v1/uploads/");
    if (method != "PUT" || !path.startsWith(prefix) || path.size() == prefix.size() ||
        path.indexOf('/', prefix.size()) >= 0)
        return false;
    if (id) *id = path.mid(prefix.size());
    return true;
}

bool UploadRoutes::answerMismatch(Call &call, const QString &id) {
    const auto *upload = m_ctx.uploads().find(id);
    if (!upload) return false;
    call.fail(409, "offset_mismatch", "Смещение не совпадает с сервером",
              QJsonObject{{"offset", upload->offset}});
    return true;
}

void UploadRoutes::create(Call &call) {
    const auto body = call.json();
    if (!body) return;
    const auto path = FileRoutes::serverPath(call, body->value("path").toString());
    if (!path) return;
    if (*path == "/" || !Drive::validName(Drive::baseName(*path))) {
        call.fail(400, "bad_request", "Недопустимое имя");
        return;
    }
    const QJsonValue sizeValue = body->value("size");
    // toInteger gives -1 for a fractional number, and a string such as "5" fails isDouble, so both
    // are refused.
    const qint64 size = sizeValue.toInteger(-1);
    if (!sizeValue.isDouble() || size < 0) {
        call.fail(400, "bad_request", "Неверный размер файла");
        return;
    }
    QDateTime mtime;
    // A missing or null mtime stays invalid; any other value must parse as an ISO date with
    // milliseconds.
    if (body->contains("mtime") && !body->value("mtime").isNull()) {
        mtime = QDateTime::fromString(body->value("mtime").toString(), Qt::ISODateWithMs);
        if (!mtime.isValid()) {
            call.fail(400, "bad_request", "Неверное время изменения");
            return;
        }
    }
    QString conflict = body->value("conflict").toString();
    // Anything other than "overwrite", including no value, means rename.
    if (conflict != "overwrite") conflict = "rename";

    const Drive drive = m_ctx.drive(call.username);
    const QFileInfo existing(drive.diskPath(*path));
    // A file already there with the same size and the same second of modification is reported done
    // without creating an upload; without an mtime this shortcut never applies.
    if (existing.isFile() && existing.size() == size && mtime.isValid() &&
        sameSecond(existing.lastModified(), mtime)) {
        call.send(QJsonObject{
            {"done", true}, {"skipped", true}, {"offset", size}, {"entry", drive.entry(*path)}});
        return;
    }
    qint64 left = m_ctx.quotaLeft(call.username);
    // A negative figure skips the quota check; a figure too small is asked for again with the
    // second argument set before the request is refused.
    if (left >= 0 && size > left) left = m_ctx.quotaLeft(call.username, true);
    if (left >= 0 && size > left) {
        call.fail(507, "quota_exceeded", "Недостаточно места: превышена квота");
        return;
    }
    if (size > m_ctx.diskJson().value("free").toInteger()) {
        call.fail(507, "insufficient_storage", "Недостаточно места на сервере");
        return;
    }
    const qint64 chunkSize = m_ctx.options().chunkSize;
    auto *upload = m_ctx.uploads().create(call.username, *path, size, mtime, conflict, chunkSize);
    if (!upload) {
        call.fail(500, "error", "Не удалось начать загрузку");
        return;
    }
    // An empty file has no chunks to wait for, so it is finished at once and the answer carries no
    // id.
    if (size == 0) {
        // Copied because finish removes the upload from the store, after which upload no longer
        // points at it.
        const QString id = upload->id;
        const auto entry = finish(call, id);
        if (entry)
            call.send(QJsonObject{
                {"done", true}, {"offset", 0}, {"chunkSize", chunkSize}, {"entry", *entry}});
        return;
    }
    call.send(
        QJsonObject{{"id", upload->id}, {"offset", 0}, {"chunkSize", chunkSize}, {"done", false}});
}

void UploadRoutes::chunk(Call &call) {
    const QString id = call.captures.value(0);
    bool ok = false;
    const qint64 offset = call.queryValue("offset").toLongLong(&ok);
    // Repeating the final chunk at the full size gets the success answer again; any other offset
    // gets 409 with the final size.
    if (const auto *done = m_ctx.uploads().finished(id); done && done->username == call.username) {
        if (ok && offset == done->size)
            call.send(QJsonObject{{"offset", done->size}, {"done", true}, {"entry", done->entry}});
        else
            call.fail(409, "offset_mismatch", "Смещение не совпадает с сервером",
                      QJsonObject{{"offset", done->size}});
        return;
    }
    auto *upload = m_ctx.uploads().find(id);
    if (!upload || upload->username != call.username) {
        call.fail(404, "not_found", unknownUpload);
        return;
    }
    if (!ok || offset < 0) {
        call.fail(400, "bad_request", "Не указано смещение");
        return;
    }
    // A gap or a repeated chunk gets 409 with the offset to resume from: held 4096 and sent 0
    // answers offset 4096.
    if (offset != upload->offset) {
        answerMismatch(call, id);
        return;
    }
    const auto length = static_cast<qint64>(call.req.body.size());
    // The chunk size handed out at create is the limit; a larger body is refused whole.
    if (length > upload->chunkSize) {
        call.fail(413, "too_large", "Слишком большой фрагмент");
        return;
    }
    // Example: size 10, offset 8 and a 3-byte body make 11 and are refused before anything is
    // written.
    if (offset + length > upload->size) {
        call.fail(400, "bad_request", "Данные больше объявленного размера файла");
        return;
    }
    QFile temp(upload->tempPath);
    if (!temp.open(QIODevice::WriteOnly | QIODevice::Append) ||
        temp.write(call.req.body.data(), length) != length) {
        call.fail(500, "error", "Не удалось записать данные");
        return;
    }
    // Closed before finish renames the temp file.
    temp.close();
    upload->offset += length;
    if (upload->offset < upload->size) {
        call.send(QJsonObject{{"offset", upload->offset}, {"done", false}});
        return;
    }
    // Read before finish, which removes the upload from the store.
    const qint64 total = upload->offset;
    const auto entry = finish(call, id);
    if (entry) call.send(QJsonObject{{"offset", total}, {"done", true}, {"entry", *entry}});
}

void UploadRoutes::offset(Call &call) {
    const QString id = call.captures.value(0);
    if (const auto *done = m_ctx.uploads().finished(id); done && done->username == call.username) {
        call.send(QJsonObject{{"id", id},
                              {"offset", done->size},
                              {"size", done->size},
                              {"done", true},
                              {"entry", done->entry}});
        return;
    }
    const auto *upload = m_ctx.uploads().find(id);
    if (!upload || upload->username != call.username) {
        call.fail(404, "not_found", unknownUpload);
        return;
    }
    call.send(QJsonObject{{"id", upload->id}, {"offset", upload->offset}, {"size", upload->size}});
}

void UploadRoutes::cancel(Call &call) {
    const QString id = call.captures.value(0);
    if (const auto *done = m_ctx.uploads().finished(id); done && done->username == call.username) {
        call.send(QJsonObject{{"ok", true}}); // too late to cancel: the file stays
        return;
    }
    const auto *upload = m_ctx.uploads().find(id);
    if (!upload || upload->username != call.username) {
        call.fail(404, "not_found", unknownUpload);
        return;
    }
    m_ctx.uploads().remove(upload->id);
    call.send(QJsonObject{{"ok", true}});
}

std::optional<QJsonObject> UploadRoutes::finish(Call &call, const QString &id) {
    // Copied because the next line removes it from the store; the temp file is kept since it is
    // about to be moved. The id must exist, as it is dereferenced unchecked.
    const UploadStore::Upload upload = *m_ctx.uploads().find(id);
    m_ctx.uploads().remove(id, false);
    const Drive drive = m_ctx.drive(call.username);
    const QString folder = Drive::parentOf(upload.path);
    QString target = upload.path;
    const QFileInfo existing(drive.diskPath(target));
    // A directory at the target is never replaced; an existing file is replaced only with
    // "overwrite", otherwise freePath gives another path.
    if (existing.isDir() || (existing.exists() && upload.conflict != "overwrite"))
        target = drive.freePath(target);
    const bool folderOk =
        QDir().mkpath(drive.diskPath(folder)) && QFileInfo(drive.diskPath(folder)).isDir();
    // Opened with Append so the content stays as is; the time is set before the move so the moved
    // file keeps it.
    if (upload.mtime.isValid()) {
        QFile temp(upload.tempPath);
        if (temp.open(QIODevice::Append))
            temp.setFileTime(upload.mtime, QFileDevice::FileModificationTime);
    }
    qint64 replaced = 0;
    // The old file's size is subtracted from the charge, so a 3 MB file over a 1 MB one adds 2 MB.
    if (folderOk && upload.conflict == "overwrite" && QFileInfo(drive.diskPath(target)).isFile()) {
        replaced = QFileInfo(drive.diskPath(target)).size();
        QFile::remove(drive.diskPath(target));
    }
    // rename(2) within one file system: the file appears whole or not at all.
    if (!folderOk || !QFile::rename(upload.tempPath, drive.diskPath(target))) {
        QFile::remove(upload.tempPath);
        // The old file is already gone here, so its size comes off the usage.
        m_ctx.addUsage(call.username, -replaced);
        call.fail(409, "conflict", "Не удалось сохранить файл: путь занят");
        return std::nullopt;
    }
    m_ctx.addUsage(call.username, upload.size - replaced);
    m_ctx.log(call, "upload", target);
    m_ctx.persist();
    const QJsonObject entry = drive.entry(target);
    // Recorded as finished only on success, with the same entry the client receives.
    m_ctx.uploads().markFinished(id, {call.username, upload.size, entry});
    return entry;
}

} // namespace devserver
