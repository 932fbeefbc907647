/*
 * Serves the file API of each user's drive: listing, search, recent files, photos, mkdir, rename,
 * move, copy, delete to trash, downloads and thumbnails, all resolved through Drive. Each handler
 * first passes its paths through Drive::normalize. It then works on disk, records the action with
 * the context's log, and calls persist when state such as shares, trash or usage may have changed.
 * Folder listings and downloads can send their body after the handler returns, through httplib
 * content providers. Those providers hold their own shared state. Listing writes large folders as
 * JSON by hand, in pieces, with the same member order as QJsonObject.
 */
#include "fileroutes.h"

#include "secrets.h"
#include "servercontext.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QUrl>

#include <httplib.h>

#ifdef Q_OS_UNIX
#include <dirent.h>
#include <sys/stat.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

namespace devserver {

using Access = Router::Access;

namespace {

// Shared error texts used by several handlers below.
const QString notFound = QStringLiteral("Файл не найден");
const QString exists = QStringLiteral("Файл или папка с таким именем уже существует");

// Photos take both images and videos.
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

// A missing, non-numeric or negative value gives the fallback; values above max are clamped. With
// fallback 100 and max 1000, "limit=5000" gives 1000 and "limit=-3" gives 100.
int intArg(const Call &call, const QString &key, int fallback, int max) {
    bool ok = false;
    const int v = call.queryValue(key).toInt(&ok);
    return ok && v >= 0 ? std::min(v, max) : fallback;
}

bool inside(const QString &path, const QString &folder) {
    // Appending "/" keeps sibling names apart: "/ab" is not inside "/a", but "/a/b" and "/a"
    // itself are.
    return path == folder || path.startsWith(folder == "/" ? folder : folder + "/");
}

const char *const kJson = "application/json; charset=utf-8";
// Folders up to this size are answered in one piece; larger ones stream in pieces of entries.
constexpr qsizetype kListingInOnePiece = 2000;
// Entries sent per call of the chunked provider; a folder of 2500 goes out as 1000, 1000 and 500.
constexpr qsizetype kListingPiece = 1000;

void appendJsonText(std::string &out, QByteArrayView utf8) {
    out += '"';
    for (const char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        // Bytes of 0x80 and above pass through unchanged, so multi-byte UTF-8 stays as is; only
        // control bytes, quotes and backslashes are escaped.
        if (u >= 0x20 && c != '"' && c != '\\') {
            out += c;
            continue;
        }
        out += '\\';
        switch (c) {
        case '"':
        case '\\':
            out += c;
            break;
        case '\b':
            out += 'b';
            break;
        case '\f':
            out += 'f';
            break;
        case '\n':
            out += 'n';
            break;
        case '\r':
            out += 'r';
            break;
        case '\t':
            out += 't';
            break;
        default: {
            char hex[8];
            std::snprintf(hex, sizeof hex, "u%04x", u);
            out += hex;
        }
        }
    }
    out += '"';
}

// ok is false when the stat failed; the listing then writes an empty mtime and size 0.
struct FileStat {
    bool ok = false;
    qint64 size = 0;
    qint64 mtimeMs = 0;
};

FileStat fileStat(const QString &diskPath) {
#ifdef Q_OS_UNIX
    // One stat, without QFileInfo's local-time conversion of the time.
    struct stat st {};
    if (::stat(QFile::encodeName(diskPath).constData(), &st) != 0) return {};
    // Nanoseconds are cut down to whole milliseconds to match the ISODateWithMs precision of
    // Drive::isoTime.
    return {true, qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000};
#else
    const QFileInfo info(diskPath);
    const QDateTime time = info.lastModified();
    if (!time.isValid()) return {};
    return {true, info.size(), time.toMSecsSinceEpoch()};
#endif
}

// As Drive::isoTime writes a UTC time: "2024-05-01T10:20:30.456Z".
void appendIsoTime(std::string &out, qint64 ms) {
    using namespace std::chrono;
    const sys_time<milliseconds> at{milliseconds(ms)};
    // floor rather than truncation keeps times before the epoch on the right day with a
    // non-negative time of day.
    const sys_days day = floor<days>(at);
    const year_month_day date{day};
    const hh_mm_ss<milliseconds> time{at - day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", int(date.year()),
                  unsigned(date.month()), unsigned(date.day()), int(time.hours().count()),
                  int(time.minutes().count()), int(time.seconds().count()),
                  int(time.subseconds().count()));
    out += text;
}

// A folder's entries in the listing's order (folders first, then by name regardless of case),
// written as the JSON entryJson and QJsonDocument would write them, a number of entries at a
// time. The names are read and sorted by read(), which a large folder leaves to the first
// piece of its answer: that runs without the state lock, after the head went out. Each entry's
// size and time are looked up as it is written.
class Listing {
public:
    // m_prefix ends in "/" so that each entry's path is simply the prefix plus its name.
    Listing(const QString &root, const QString &folder)
        : m_disk(folder == "/" ? root : root + folder),
          m_prefix((folder == "/" ? folder : folder + "/").toUtf8()) {}

    // Whether the folder holds more than count entries, reading no further than that.
    bool holdsMoreThan(qsizetype count) const {
        QDirIterator it(m_disk, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden |
                                    QDir::System);
        // Returns true only once count entries have been passed and another remains: with count
        // 2000, exactly 2000 entries still answers false.
        for (qsizetype n = 0; it.hasNext(); ++n) {
            if (n == count) return true;
            it.next();
        }
        return false;
    }

    void read() {
        // Names as UTF-8 in one block with their case-folded keys in another: a million names
        // are read and sorted in a fraction of what a QString each would take.
        std::vector<Item> found;
        QByteArray keys;
        std::vector<quint32> keyAt;
        names([&](const QString &name, bool dir) {
            const QByteArray utf8 = name.toUtf8();
            // Each Item keeps an offset and length into m_text, with no string of its own; the
            // quint32 offsets limit the combined names to 4 GiB.
            found.push_back({quint32(m_text.size()), quint32(utf8.size()), dir});
            m_text += utf8;
            keyAt.push_back(quint32(keys.size()));
            keys += name.toCaseFolded().toUtf8();
        });
        // A closing offset makes key(i) able to take the length of the last key as keyAt[i+1] -
        // keyAt[i].
        keyAt.push_back(quint32(keys.size()));
        const auto key = [&](size_t i) {
            return QByteArrayView(keys.constData() + keyAt[i], keyAt[i + 1] - keyAt[i]);
        };
        std::vector<quint32> order(found.size());
        std::iota(order.begin(), order.end(), quint32{0});
        // Folders sort first; then by case-folded key, and names that fold alike are ordered by
        // their raw bytes so the order is total, for example "Readme" before "readme".
        std::sort(order.begin(), order.end(), [&](quint32 a, quint32 b) {
            if (found[a].dir != found[b].dir) return found[a].dir;
            const int c = key(a).compare(key(b));
            return c != 0 ? c < 0 : nameOf(found[a]).compare(nameOf(found[b])) < 0;
        });
        // The keys are only needed for sorting and are freed before the entries are written.
        keys = QByteArray();
        keyAt = {};
        // More than 2000 entries switches the types to the per-extension cache.
        m_many = qsizetype(found.size()) > kListingInOnePiece;
        m_items.reserve(found.size());
        for (quint32 i : order)
            m_items.push_back(found[i]);
        m_read = true;
    }

    bool isRead() const { return m_read; }
    qsizetype size() const { return qsizetype(m_items.size()); }
    bool done() const { return m_closed; }

    // Appends the next count entries, the opening before the first and the closing after
    // the last.
    void write(std::string &out, qsizetype count) {
        // The opening goes with the first call even when the folder is empty, so zero entries in
        // one call gives {"entries":[]}.
        if (m_next == 0 && !m_opened) {
            out += "{\"entries\":[";
            m_opened = true;
        }
        for (; count > 0 && m_next < m_items.size(); --count, ++m_next) {
            if (m_next > 0) out += ',';
            writeEntry(out, m_items[m_next]);
        }
        // The closing goes out in the same call as the last entry, so done() turns true as soon as
        // that piece is written.
        if (m_next == m_items.size() && !m_closed) {
            out += "]}";
            m_closed = true;
            // All sent: the names are let go.
            m_items = {};
            m_text = QByteArray();
        }
    }

private:
    struct Item {
        quint32 at;     // the name's UTF-8 in m_text
        quint32 length;
        bool dir;
    };

    QByteArrayView nameOf(const Item &item) const {
        return QByteArrayView(m_text.constData() + item.at, item.length);
    }

    // Each name in the folder and whether it is a folder (a link counts as what it leads to).
    template <typename Found> void names(Found found) const {
#ifdef Q_OS_UNIX
        // The directory's own record of each entry's type: no stat per name, which a million
        // names make slow.
        const QByteArray disk = QFile::encodeName(m_disk);
        if (DIR *dir = ::opendir(disk.constData())) {
            while (const dirent *d = ::readdir(dir)) {
                if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0)
                    continue;
                // Types not recorded by the directory, and links, cost a stat so that a link to a
                // folder counts as a folder.
                bool isDir = d->d_type == DT_DIR;
                if (d->d_type == DT_LNK || d->d_type == DT_UNKNOWN) {
                    struct stat st {};
                    const QByteArray path = disk + '/' + d->d_name;
                    isDir = ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
                }
                found(QFile::decodeName(d->d_name), isDir);
            }
            ::closedir(dir);
        }
#else
        QDirIterator it(m_disk, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden |
                                    QDir::System);
        while (it.hasNext()) {
            it.next();
            found(it.fileName(), it.fileInfo().isDir());
        }
#endif
    }

    void writeEntry(std::string &out, const Item &item) const {
        const QByteArrayView name = nameOf(item);
        const QString text = QString::fromUtf8(name);
        // Size and time are read now, as the entry is written, not when the names were read.
        const FileStat stat = fileStat(m_disk + u'/' + text);
        const QString mime = item.dir         ? QString()
                             : m_many         ? Drive::mimeOfByExtension(text)
                                              : Drive::mimeOf(text);
        // Members in QJsonObject's order, so small and large folders read alike.
        out += "{\"dir\":";
        out += item.dir ? "true" : "false";
        out += ",\"mime\":";
        appendJsonText(out, mime.toUtf8());
        out += ",\"mtime\":";
        // A failed stat leaves an empty string here, as isoTime does for an invalid time.
        out += '"';
        if (stat.ok) appendIsoTime(out, stat.mtimeMs);
        out += '"';
        out += ",\"name\":";
        appendJsonText(out, name);
        out += ",\"path\":";
        appendJsonText(out, m_prefix + name.toByteArray());
        out += ",\"size\":";
        out += std::to_string(item.dir ? 0 : stat.size);
        out += ",\"thumb\":";
        out += !item.dir && Drive::canThumb(mime) ? "true" : "false";
        out += '}';
    }

    QString m_disk;
    QByteArray m_prefix;
    QByteArray m_text;
    std::vector<Item> m_items;
    size_t m_next = 0;
    bool m_many = false; // types by extension: worth reading the database's patterns once
    bool m_opened = false;
    bool m_closed = false;
    bool m_read = false;
};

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
    // Unlike the other routes, this one is added with a trailing false; thumb() takes the state
    // lock itself, only around its path lookup.
    r.add(
        "GET", "/api/v1/files/thumb", Access::User, [this](Call &c) { thumb(c); }, false);
}

// Fails the call with 400 on a bad path; callers just return when the result is empty.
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
    // A file, like a missing path, answers 404.
    if (!QFileInfo(drive.diskPath(*path)).isDir()) {
        call.fail(404, "not_found", "Папка не найдена");
        return;
    }
    auto listing = std::make_shared<Listing>(drive.root(), *path);
    // The check stops after 2001 entries, so deciding between the two forms stays cheap even in a
    // huge folder.
    if (!listing->holdsMoreThan(kListingInOnePiece)) {
        listing->read();
        std::string body;
        listing->write(body, listing->size());
        call.res.status = 200;
        call.res.set_content(std::move(body), kJson);
        return;
    }
    // A large folder goes out as it is written, after the handler and without the state lock:
    // the answer starts at once and the whole text never sits in memory.
    call.res.status = 200;
    // The lambda owns the Listing through the shared pointer, so the listing outlives the handler
    // for as long as httplib keeps calling it.
    call.res.set_chunked_content_provider(kJson, [listing](size_t, httplib::DataSink &sink) {
        // The first call pays for reading and sorting, after the status line and headers have gone
        // out.
        if (!listing->isRead()) listing->read();
        std::string piece;
        listing->write(piece, kListingPiece);
        // A failed write returns false, which ends the answer; an empty piece is not passed to the
        // sink.
        if (!piece.empty() && !sink.write(piece.data(), piece.size())) return false;
        if (listing->done()) sink.done();
        return true;
    });
}

// A blank or all-space query answers an empty list without walking the drive.
void FileRoutes::search(Call &call) {
    const QString q = call.queryValue("q").trimmed();
    QList<Drive::Item> found;
    if (!q.isEmpty()) {
        m_ctx.drive(call.username).walk([&](const Drive::Item &item) {
            // Case-insensitive substring of the entry's own name, folders included; after 500 hits
            // the walk still runs to the end but adds nothing.
            if (found.size() < 500 && item.info.fileName().contains(q, Qt::CaseInsensitive))
                found.append(item);
        });
    }
    call.send(entries(found));
}

// Walks the whole drive and sorts every file before cutting to the limit (default 100, at most
// 1000).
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
    // total counts every media file, not only the page; an offset past the end gives an empty
    // page.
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
    // Checks run in this order: the name, then a clash (409), then a missing parent (404), then
    // the mkdir itself (500).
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
    // Only the last part changes; the item stays in its folder.
    const QString target = Drive::join(Drive::parentOf(*path), name);
    // Renaming to the same name succeeds without touching the disk.
    if (target == *path) {
        call.send(drive.entry(*path));
        return;
    }
    // A change of letter case only is a rename of the same file, not a clash.
    const bool sameFile = target.compare(*path, Qt::CaseInsensitive) == 0 &&
                          QFileInfo(drive.diskPath(target)) == QFileInfo(drive.diskPath(*path));
    // On a case-insensitive disk, "a.txt" to "A.txt" finds the target existing as the same file,
    // and sameFile lets that rename through.
    if (drive.exists(target) && !sameFile) {
        call.fail(409, "exists", exists);
        return;
    }
    if (!QDir().rename(drive.diskPath(*path), drive.diskPath(target))) {
        call.fail(500, "error", "Не удалось переименовать");
        return;
    }
    // Share links to the item or anything below it follow it to the new path.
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
    // A negative value means no limit: every quota check below first tests left >= 0.
    qint64 left = m_ctx.quotaLeft(call.username);
    bool counted = false;
    // Items are handled one by one; a failing item goes to errors and the rest still run. persist
    // runs once after the loop.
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
        // Refuses moving or copying a folder into itself or below it: /a into /a/b fails, while
        // /ab into /a is allowed.
        if (dir && inside(*to, *path)) {
            failItem(*path, copy ? "Нельзя скопировать папку в саму себя"
                                 : "Нельзя переместить папку в саму себя");
            continue;
        }
        QString target = Drive::join(*to, Drive::baseName(*path));
        if (copy) {
            const qint64 size = Drive::sizeOnDisk(drive.diskPath(*path));
            // The first copy that does not fit makes quotaLeft be asked again with its flag set,
            // at most once per request, before anything is refused.
            if (left >= 0 && size > left && !counted) {
                left = m_ctx.quotaLeft(call.username, true);
                counted = true;
            }
            // Each copy's size comes off left, so three 4 GiB copies with 10 GiB left copy two and
            // refuse the third.
            if (left >= 0 && size > left) {
                failItem(*path, "Недостаточно места: превышена квота");
                continue;
            }
            // A copy never overwrites: a clash in the target folder gets a numbered name such as
            // "x (1).txt".
            target = drive.freePath(target);
            if (!Drive::copyTree(drive.diskPath(*path), drive.diskPath(target))) {
                m_ctx.forgetUsage(call.username); // a part of the copy may be there
                failItem(*path, "Не удалось скопировать");
                continue;
            }
            m_ctx.addUsage(call.username, size);
            if (left >= 0) left -= size;
        } else {
            // Moving an item into the folder it is already in counts as done with no disk change.
            if (target == *path) {
                done.append(*path);
                continue;
            }
            // Unlike copy, move refuses a name that is already taken in the target folder.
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
        // The size is taken before the move, while the item is still at its drive path; it is
        // later subtracted from the usage.
        StateStore::TrashItem item{Secrets::randomId(),
                                   call.username,
                                   info.fileName(),
                                   *path,
                                   info.isDir(),
                                   Drive::sizeOnDisk(info.filePath()),
                                   QDateTime::currentDateTimeUtc()};
        // The trash folder is created on demand before the rename into it.
        QDir().mkpath(m_ctx.userFolder(call.username) + "/trash");
        // The item is moved into the trash rather than deleted. Only after that succeeds is it
        // recorded in the trash and its size subtracted, so a failed move leaves the state
        // unchanged.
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
    // A folder or a file that cannot be opened gives false, and the caller answers 404.
    if (QFileInfo(diskPath).isDir() || !file->open(QIODevice::ReadOnly)) return false;
    const QString name = QFileInfo(diskPath).fileName();
    // The name is sent percent-encoded as UTF-8 in the filename* form, so any characters survive
    // the header.
    call.res.set_header("Content-Disposition", "attachment; filename*=UTF-8''" +
                                                   QUrl::toPercentEncoding(name).toStdString());
    // The body streams from disk after the handler returns, without the state lock.
    call.res.set_content_provider(
        static_cast<size_t>(file->size()), Drive::mimeOf(name).toStdString(),
        [file](size_t offset, size_t length, httplib::DataSink &sink) {
            // Each call reads at most 256 KiB from the offset httplib asks for; the declared
            // length is the size at open time.
            QByteArray buffer(static_cast<qsizetype>(std::min<size_t>(length, 256 * 1024)),
                              Qt::Uninitialized);
            if (!file->seek(static_cast<qint64>(offset))) return false;
            const qint64 n = file->read(buffer.data(), buffer.size());
            // A short or failed read, or a failed write, returns false, which ends the answer
            // early.
            return n > 0 && sink.write(buffer.constData(), static_cast<size_t>(n));
        });
    return true;
}

void FileRoutes::thumb(Call &call) {
    QString file;
    {
        // The lock covers only resolving the path; a failed normalize returns here and releases
        // it. Building the thumbnail runs without it.
        std::lock_guard lock(m_ctx.mutex());
        const auto path = serverPath(call, call.queryValue("path"));
        if (!path) return;
        file = m_ctx.drive(call.username).diskPath(*path);
    }
    bool ok = false;
    // Missing, non-numeric or non-positive sizes give 256; others are clamped, so 5000 gives 2048
    // and 8 gives 16.
    int edge = call.queryValue("size").toInt(&ok);
    if (!ok || edge <= 0) edge = 256;
    edge = std::clamp(edge, 16, 2048);
    const QFileInfo info(file);
    // Any path that is not a file, or whose type canThumb refuses, gets no thumbnailer call; that
    // answer and an empty thumbnailer result both give 404.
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

// Only the given user's shares at from or below it are changed.
void FileRoutes::repathShares(const QString &username, const QString &from, const QString &to) {
    for (auto &share : m_ctx.state().shares) {
        if (share.username != username || !inside(share.path, from)) continue;
        // The prefix is swapped: moving /a to /b turns a share of /a/x.txt into /b/x.txt.
        share.path = to + share.path.mid(from.size());
        // Only a share of the moved item itself takes its new base name as its display name.
        if (share.path == to) share.name = Drive::baseName(to);
    }
}

} // namespace devserver
