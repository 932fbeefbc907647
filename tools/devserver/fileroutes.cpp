#include "fileroutes.h"

#include "secrets.h"
#include "servercontext.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QUrl>

#include <httplib.h>

#include <algorithm>
#include <memory>

namespace devserver {

using Access = Router::Access;

namespace {

const QString notFound = QStringLiteral("Файл не найден");
const QString exists = QStringLiteral("Файл или папка с таким именем уже существует");

bool isMedia(const QString &mime) {
    return mime.startsWith("image/") || mime.startsWith("video/");
}

QJsonObject entries(const QList<Drive::Item> &items) {
    QJsonArray list;
    for (const auto &item : items)
        list.append(Drive::entryJson(item.path, item.info));
    return QJsonObject{{"entries", list}};
}

bool byNewest(const Drive::Item &a, const Drive::Item &b) {
    return a.info.lastModified() > b.info.lastModified();
}

int intArg(const Call &call, const QString &key, int fallback, int max) {
    bool ok = false;
    const int v = call.queryValue(key).toInt(&ok);
    return ok && v >= 0 ? std::min(v, max) : fallback;
}

bool inside(const QString &path, const QString &folder) {
    return path == folder || path.startsWith(folder == "/" ? folder : folder + "/");
}

} // namespace

FileRoutes::FileRoutes(ServerContext &context)
    : m_ctx(context), m_thumbnailer(context.cacheDir() + "/thumbs") {}

void FileRoutes::install(Router &r) {
    r.add("GET", "/api/v1/files/list", Access::User, [this](Call &c) { list(c); });
    r.add("GET", "/api/v1/files/search", Access::User, [this](Call &c) { search(c); });
    r.add("GET", "/api/v1/files/recent", Access::User, [this](Call &c) { recent(c); });
    r.add("GET", "/api/v1/files/photos", Access::User, [this](Call &c) { photos(c); });
    r.add("POST", "/api/v1/files/mkdir", Access::User, [this](Call &c) { mkdir(c); });
    r.add("POST", "/api/v1/files/rename", Access::User, [this](Call &c) { rename(c); });
    r.add("POST", "/api/v1/files/move", Access::User, [this](Call &c) { transfer(c, false); });
    r.add("POST", "/api/v1/files/copy", Access::User, [this](Call &c) { transfer(c, true); });
    r.add("POST", "/api/v1/files/delete", Access::User, [this](Call &c) { remove(c); });
    r.add("GET", "/api/v1/files/download", Access::User, [this](Call &c) { download(c); });
    r.add(
        "GET", "/api/v1/files/thumb", Access::User, [this](Call &c) { thumb(c); }, false);
}

std::optional<QString> FileRoutes::serverPath(Call &call, const QString &text) {
    const auto path = Drive::normalize(text);
    if (!path) call.fail(400, "bad_request", "Недопустимый путь");
    return path;
}

void FileRoutes::list(Call &call) {
    const QString text = call.hasQuery("path") ? call.queryValue("path") : QStringLiteral("/");
    const auto path = serverPath(call, text);
    if (!path) return;
    const Drive drive = m_ctx.drive(call.username);
    if (!QFileInfo(drive.diskPath(*path)).isDir()) {
        call.fail(404, "not_found", "Папка не найдена");
        return;
    }
    auto items = drive.children(*path);
    std::sort(items.begin(), items.end(), [](const auto &a, const auto &b) {
        if (a.info.isDir() != b.info.isDir()) return a.info.isDir();
        return QString::compare(a.info.fileName(), b.info.fileName(), Qt::CaseInsensitive) < 0;
    });
    call.send(entries(items));
}

void FileRoutes::search(Call &call) {
    const QString q = call.queryValue("q").trimmed();
    QList<Drive::Item> found;
    if (!q.isEmpty()) {
        m_ctx.drive(call.username).walk([&](const Drive::Item &item) {
            if (found.size() < 500 && item.info.fileName().contains(q, Qt::CaseInsensitive))
                found.append(item);
        });
    }
    call.send(entries(found));
}

void FileRoutes::recent(Call &call) {
    QList<Drive::Item> files;
    m_ctx.drive(call.username).walk([&](const Drive::Item &item) {
        if (item.info.isFile()) files.append(item);
    });
    std::sort(files.begin(), files.end(), byNewest);
    files = files.mid(0, intArg(call, "limit", 100, 1000));
    call.send(entries(files));
}

void FileRoutes::photos(Call &call) {
    QList<Drive::Item> media;
    m_ctx.drive(call.username).walk([&](const Drive::Item &item) {
        if (item.info.isFile() && isMedia(Drive::mimeOf(item.info.fileName()))) media.append(item);
    });
    std::sort(media.begin(), media.end(), byNewest);
    const int offset = intArg(call, "offset", 0, INT_MAX);
    const int limit = intArg(call, "limit", 200, 1000);
    QJsonObject answer = entries(media.mid(offset, limit));
    answer.insert("total", media.size());
    call.send(answer);
}

void FileRoutes::mkdir(Call &call) {
    const auto body = call.json();
    if (!body) return;
    const auto path = serverPath(call, body->value("path").toString());
    if (!path) return;
    const Drive drive = m_ctx.drive(call.username);
    if (*path == "/" || !Drive::validName(Drive::baseName(*path))) {
        call.fail(400, "bad_request", "Недопустимое имя");
        return;
    }
    if (drive.exists(*path)) {
        call.fail(409, "exists", exists);
        return;
    }
    if (!QFileInfo(drive.diskPath(Drive::parentOf(*path))).isDir()) {
        call.fail(404, "not_found", "Папка не найдена");
        return;
    }
    if (!QDir().mkdir(drive.diskPath(*path))) {
        call.fail(500, "error", "Не удалось создать папку");
        return;
    }
    m_ctx.log(call, "mkdir", *path);
    m_ctx.persist();
    call.send(drive.entry(*path));
}

void FileRoutes::rename(Call &call) {
    const auto body = call.json();
    if (!body) return;
    const auto path = serverPath(call, body->value("path").toString());
    if (!path) return;
    const QString name = body->value("name").toString();
    if (*path == "/" || !Drive::validName(name)) {
        call.fail(400, "bad_request", "Недопустимое имя");
        return;
    }
    const Drive drive = m_ctx.drive(call.username);
    if (!drive.exists(*path)) {
        call.fail(404, "not_found", notFound);
        return;
    }
    const QString target = Drive::join(Drive::parentOf(*path), name);
    if (target == *path) {
        call.send(drive.entry(*path));
        return;
    }
    // A change of letter case only is a rename of the same file, not a clash.
    const bool sameFile = target.compare(*path, Qt::CaseInsensitive) == 0 &&
                          QFileInfo(drive.diskPath(target)) == QFileInfo(drive.diskPath(*path));
    if (drive.exists(target) && !sameFile) {
        call.fail(409, "exists", exists);
        return;
    }
    if (!QDir().rename(drive.diskPath(*path), drive.diskPath(target))) {
        call.fail(500, "error", "Не удалось переименовать");
        return;
    }
    repathShares(call.username, *path, target);
    m_ctx.log(call, "rename", *path + " → " + name);
    m_ctx.persist();
    call.send(drive.entry(target));
}

void FileRoutes::transfer(Call &call, bool copy) {
    const auto body = call.json();
    if (!body) return;
    const auto to = serverPath(call, body->value("to").toString());
    if (!to) return;
    const Drive drive = m_ctx.drive(call.username);
    if (!QFileInfo(drive.diskPath(*to)).isDir()) {
        call.fail(404, "not_found", "Папка назначения не найдена");
        return;
    }
    QJsonArray done;
    QJsonArray errors;
    const auto failItem = [&](const QString &path, const QString &text) {
        errors.append(QJsonObject{{"path", path}, {"error", text}});
    };
    qint64 left = m_ctx.quotaLeft(call.username);
    bool counted = false;
    for (const QJsonValue &v : body->value("paths").toArray()) {
        const QString text = v.toString();
        const auto path = Drive::normalize(text);
        if (!path || *path == "/") {
            failItem(text, "Недопустимый путь");
            continue;
        }
        if (!drive.exists(*path)) {
            failItem(*path, notFound);
            continue;
        }
        const bool dir = QFileInfo(drive.diskPath(*path)).isDir();
        if (dir && inside(*to, *path)) {
            failItem(*path, copy ? "Нельзя скопировать папку в саму себя"
                                 : "Нельзя переместить папку в саму себя");
            continue;
        }
        QString target = Drive::join(*to, Drive::baseName(*path));
        if (copy) {
            const qint64 size = Drive::sizeOnDisk(drive.diskPath(*path));
            if (left >= 0 && size > left && !counted) {
                left = m_ctx.quotaLeft(call.username, true);
                counted = true;
            }
            if (left >= 0 && size > left) {
                failItem(*path, "Недостаточно места: превышена квота");
                continue;
            }
            target = drive.freePath(target);
            if (!Drive::copyTree(drive.diskPath(*path), drive.diskPath(target))) {
                m_ctx.forgetUsage(call.username); // a part of the copy may be there
                failItem(*path, "Не удалось скопировать");
                continue;
            }
            m_ctx.addUsage(call.username, size);
            if (left >= 0) left -= size;
        } else {
            if (target == *path) {
                done.append(*path);
                continue;
            }
            if (drive.exists(target)) {
                failItem(*path, exists);
                continue;
            }
            if (!QDir().rename(drive.diskPath(*path), drive.diskPath(target))) {
                failItem(*path, "Не удалось переместить");
                continue;
            }
            repathShares(call.username, *path, target);
        }
        done.append(*path);
        m_ctx.log(call, copy ? "copy" : "move", *path + " → " + *to);
    }
    m_ctx.persist();
    call.send(QJsonObject{{"done", done}, {"errors", errors}});
}

void FileRoutes::remove(Call &call) {
    const auto body = call.json();
    if (!body) return;
    const Drive drive = m_ctx.drive(call.username);
    QJsonArray done;
    QJsonArray errors;
    for (const QJsonValue &v : body->value("paths").toArray()) {
        const QString text = v.toString();
        const auto path = Drive::normalize(text);
        if (!path || *path == "/") {
            errors.append(QJsonObject{{"path", text}, {"error", "Недопустимый путь"}});
            continue;
        }
        const QFileInfo info(drive.diskPath(*path));
        if (!info.exists()) {
            errors.append(QJsonObject{{"path", *path}, {"error", notFound}});
            continue;
        }
        StateStore::TrashItem item{Secrets::randomId(),
                                   call.username,
                                   info.fileName(),
                                   *path,
                                   info.isDir(),
                                   Drive::sizeOnDisk(info.filePath()),
                                   QDateTime::currentDateTimeUtc()};
        QDir().mkpath(m_ctx.userFolder(call.username) + "/trash");
        if (!QDir().rename(info.filePath(), m_ctx.trashPath(item))) {
            errors.append(QJsonObject{{"path", *path}, {"error", "Не удалось удалить"}});
            continue;
        }
        m_ctx.state().trash.append(item);
        m_ctx.addUsage(call.username, -item.size);
        done.append(*path);
        m_ctx.log(call, "delete", *path);
    }
    m_ctx.persist();
    call.send(QJsonObject{{"done", done}, {"errors", errors}});
}

void FileRoutes::download(Call &call) {
    const auto path = serverPath(call, call.queryValue("path"));
    if (!path) return;
    const Drive drive = m_ctx.drive(call.username);
    if (!stream(call, drive.diskPath(*path))) call.fail(404, "not_found", notFound);
}

bool FileRoutes::stream(Call &call, const QString &diskPath) {
    auto file = std::make_shared<QFile>(diskPath);
    if (QFileInfo(diskPath).isDir() || !file->open(QIODevice::ReadOnly)) return false;
    const QString name = QFileInfo(diskPath).fileName();
    call.res.set_header("Content-Disposition", "attachment; filename*=UTF-8''" +
                                                   QUrl::toPercentEncoding(name).toStdString());
    // The body streams from disk after the handler returns, without the state lock.
    call.res.set_content_provider(
        static_cast<size_t>(file->size()), Drive::mimeOf(name).toStdString(),
        [file](size_t offset, size_t length, httplib::DataSink &sink) {
            QByteArray buffer(static_cast<qsizetype>(std::min<size_t>(length, 256 * 1024)),
                              Qt::Uninitialized);
            if (!file->seek(static_cast<qint64>(offset))) return false;
            const qint64 n = file->read(buffer.data(), buffer.size());
            return n > 0 && sink.write(buffer.constData(), static_cast<size_t>(n));
        });
    return true;
}

void FileRoutes::thumb(Call &call) {
    QString file;
    {
        std::lock_guard lock(m_ctx.mutex());
        const auto path = serverPath(call, call.queryValue("path"));
        if (!path) return;
        file = m_ctx.drive(call.username).diskPath(*path);
    }
    bool ok = false;
    int edge = call.queryValue("size").toInt(&ok);
    if (!ok || edge <= 0) edge = 256;
    edge = std::clamp(edge, 16, 2048);
    const QFileInfo info(file);
    const QByteArray jpeg = info.isFile() && Drive::canThumb(Drive::mimeOf(info.fileName()))
                                ? m_thumbnailer.thumb(file, edge)
                                : QByteArray();
    if (jpeg.isEmpty()) {
        call.fail(404, "not_found", "Миниатюра недоступна");
        return;
    }
    call.res.set_header("Cache-Control", "private, max-age=3600");
    call.res.set_content(jpeg.constData(), static_cast<size_t>(jpeg.size()), "image/jpeg");
}

void FileRoutes::repathShares(const QString &username, const QString &from, const QString &to) {
    for (auto &share : m_ctx.state().shares) {
        if (share.username != username || !inside(share.path, from)) continue;
        share.path = to + share.path.mid(from.size());
        if (share.path == to) share.name = Drive::baseName(to);
    }
}

} // namespace devserver
