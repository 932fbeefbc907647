/*
 * Maps "/"-rooted server paths onto one user's folder on disk and supplies the path, naming, type
 * and size helpers that the routes build on. Paths are cleaned by normalize, which refuses any
 * that could climb out of the root. Only then are they turned into disk paths by appending them to
 * the root, so diskPath relies on that step having run first. File types come from the name alone
 * through Qt's MIME database; long listings go through a per-extension cache that is built once
 * and guarded by a mutex. Sizes, walks and copies work directly on the disk tree.
 */
#include "drive.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QMimeDatabase>
#include <QSet>

#include <mutex>

namespace devserver {

Drive::Drive(QString root) : m_root(std::move(root)) {}

// Rejects rather than resolves: "/a//./b/" becomes "/a/b", "/" stays "/", but "/a/../b" gives
// nothing even though it would stay inside. A backslash or NUL anywhere also gives nothing, as
// does a path that does not start with '/'.
std::optional<QString> Drive::normalize(const QString &path) {
    if (!path.startsWith('/') || path.contains(QChar(0)) || path.contains('\\'))
        return std::nullopt;
    QStringList parts;
    for (const QString &part : path.split('/', Qt::SkipEmptyParts)) {
        if (part == ".") continue;
        if (part == "..") return std::nullopt;
        parts.append(part);
    }
    return "/" + parts.join('/');
}

bool Drive::validName(const QString &name) {
    // The 255 limit counts UTF-8 bytes, not characters, so a name of 128 two-byte letters (256
    // bytes) is refused.
    return !name.isEmpty() && name != "." && name != ".." && !name.contains('/') &&
           !name.contains('\\') && !name.contains(QChar(0)) && name.toUtf8().size() <= 255;
}

QString Drive::parentOf(const QString &path) {
    const int slash = path.lastIndexOf('/');
    // A slash at index 0 or none at all gives the root: "/a" gives "/", while "/a/b" gives "/a".
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

QString Drive::baseName(const QString &path) {
    // "/a/b.txt" gives "b.txt"; "/" gives an empty string.
    return path.mid(path.lastIndexOf('/') + 1);
}

QString Drive::join(const QString &folder, const QString &name) {
    // Avoids a double slash when the folder is the root: join("/", "x") gives "/x".
    return folder.endsWith('/') ? folder + name : folder + "/" + name;
}

QString Drive::numberedName(const QString &name, int n) {
    const int dot = name.lastIndexOf('.');
    const QString suffix = QStringLiteral(" (%1)").arg(n);
    // Splits at the last dot, so "a.tar.gz" with n=1 becomes "a.tar (1).gz". A dot at index 0
    // counts as no extension: ".bashrc" becomes ".bashrc (1)".
    if (dot <= 0) return name + suffix;
    return name.left(dot) + suffix + name.mid(dot);
}

namespace {

// A shell glob over lower-cased text: '*', '?' and '[…]' classes (ranges, '!' negation).
bool globMatches(QStringView glob, QStringView text) {
    // Backtracks to the last '*' seen: on a mismatch the star absorbs one more character of text
    // and matching resumes after it. A '[' class may advance the glob by more than one, so next is
    // passed to classAt for it to set.
    qsizetype g = 0, t = 0, starG = -1, starT = 0;
    const auto classAt = [&](qsizetype at, QChar c, qsizetype *end) {
        qsizetype i = at + 1;
        const bool negate = i < glob.size() && glob[i] == u'!';
        if (negate) ++i;
        bool hit = false;
        // The first flag lets a ']' right after '[' or '[!' count as a literal member instead of
        // closing the class.
        for (bool first = true; i < glob.size() && (first || glob[i] != u']'); first = false) {
            // "a-z" is read as a range unless the character after '-' is ']', in which case '-' is
            // an ordinary member.
            if (i + 2 < glob.size() && glob[i + 1] == u'-' && glob[i + 2] != u']') {
                hit = hit || (c >= glob[i] && c <= glob[i + 2]);
                i += 3;
            } else {
                hit = hit || c == glob[i];
                ++i;
            }
        }
        *end = i + 1;
        return hit != negate;
    };
    while (t < text.size()) {
        qsizetype next = g + 1;
        if (g < glob.size() && glob[g] == u'*') {
            starG = g++;
            starT = t;
            continue;
        }
        if (g < glob.size() &&
            (glob[g] == u'?' || (glob[g] == u'[' ? classAt(g, text[t], &next) : glob[g] == text[t]))) {
            g = next;
            ++t;
            continue;
        }
        if (starG < 0) return false;
        g = starG + 1;
        t = ++starT;
    }
    // Text used up: only trailing stars may remain in the glob, so "readme*" matches "readme"
    // itself.
    while (g < glob.size() && glob[g] == u'*')
        ++g;
    return g == glob.size();
}

// What the database answers for a name mostly follows from its last extension ("*.jpg"), and
// asking it costs microseconds, which a folder of a million names multiplies into seconds. The
// patterns that look at more of the name ("README*", "*.tar.gz", "pom.xml") are known once;
// a name none of them could match takes the answer kept for its extension.
class MimeByExtension {
public:
    MimeByExtension() {
        const auto wild = [](QStringView text) {
            return text.contains(u'*') || text.contains(u'?') || text.contains(u'[');
        };
        for (const QMimeType &type : m_db.allMimeTypes()) {
            for (const QString &pattern : type.globPatterns()) {
                // A plain "*.ext" pattern, with one extension and no wildcard, is left out: the
                // per-extension cache in of() already answers those. All kept patterns are
                // lower-cased and sorted by how costly they are to test.
                const QStringView rest = QStringView(pattern).mid(2);
                if (pattern.startsWith(QLatin1String("*.")) && !rest.contains(u'.') &&
                    !rest.contains(u'*') && !rest.contains(u'?'))
                    continue;
                const QString lower = pattern.toLower();
                if (!wild(lower))
                    m_names.insert(lower);
                else if (lower.startsWith(u'*') && !wild(QStringView(lower).mid(1)))
                    m_endings.append(lower.mid(1));
                else
                    m_globs.append(lower);
            }
        }
    }

    QString of(const QString &name) {
        const qsizetype dot = name.lastIndexOf(u'.');
        // Names with no dot, or that some longer pattern could match, are asked of the database
        // each time and never cached, because their answer may depend on more than the extension.
        if (dot < 0 || mayMatchWholeName(name)) return ask(name);
        const QStringView extension = QStringView(name).mid(dot + 1);
        // The database is asked while the lock is held, so two first lookups of the same extension
        // store one answer. The key keeps the extension's case, so "JPG" and "jpg" are cached
        // apart.
        std::lock_guard lock(m_mutex);
        const auto it = m_byExtension.constFind(extension.toString());
        if (it != m_byExtension.cend()) return *it;
        const QString mime = ask(name);
        m_byExtension.insert(extension.toString(), mime);
        return mime;
    }

private:
    QString ask(const QString &name) const {
        return m_db.mimeTypeForFile(name, QMimeDatabase::MatchExtension).name();
    }
    bool mayMatchWholeName(const QString &name) const {
        const QString lower = name.toLower();
        if (m_names.contains(lower)) return true;
        for (const QString &ending : m_endings)
            if (lower.endsWith(ending)) return true;
        for (const QString &glob : m_globs)
            if (globMatches(glob, lower)) return true;
        return false;
    }

    const QMimeDatabase m_db;
    // Patterns that look past the extension: whole names, endings ("*.tar.gz"), the rest.
    QSet<QString> m_names;
    QStringList m_endings;
    QStringList m_globs;
    std::mutex m_mutex;
    QHash<QString, QString> m_byExtension;
};

} // namespace

QString Drive::mimeOf(const QString &name) {
    // MatchExtension decides from the name only; the file's contents are never read.
    static const QMimeDatabase db;
    return db.mimeTypeForFile(name, QMimeDatabase::MatchExtension).name();
}

QString Drive::mimeOfByExtension(const QString &name) {
    // A function-local static, so the whole pattern table is built on the first call, and that
    // first call pays for it.
    static MimeByExtension mimes;
    return mimes.of(name);
}

bool Drive::canThumb(const QString &mime) {
    return mime == "image/jpeg" || mime == "image/png" || mime == "image/gif" ||
           mime == "image/bmp";
}

QString Drive::isoTime(const QDateTime &t) {
    // An invalid time gives an empty string, which entryJson then writes as the "mtime" value.
    return t.isValid() ? t.toUTC().toString(Qt::ISODateWithMs) : QString();
}

QJsonObject Drive::entryJson(const QString &path, const QFileInfo &info) {
    const bool dir = info.isDir();
    // The root has no name of its own. A folder always reports size 0, an empty mime and thumb
    // false.
    const QString name = path == "/" ? QString() : baseName(path);
    const QString mime = dir ? QString() : mimeOf(name);
    return QJsonObject{{"name", name},
                       {"path", path},
                       {"dir", dir},
                       {"size", dir ? 0 : info.size()},
                       {"mtime", isoTime(info.lastModified())},
                       {"mime", mime},
                       {"thumb", !dir && canThumb(mime)}};
}

QString Drive::diskPath(const QString &serverPath) const {
    // Plain concatenation: the path must already have gone through normalize, or ".." parts would
    // reach outside m_root.
    return serverPath == "/" ? m_root : m_root + serverPath;
}

bool Drive::exists(const QString &serverPath) const {
    return QFileInfo::exists(diskPath(serverPath));
}

QJsonObject Drive::entry(const QString &serverPath) const {
    return entryJson(serverPath, QFileInfo(diskPath(serverPath)));
}

QString Drive::freePath(const QString &serverPath) const {
    if (!exists(serverPath)) return serverPath;
    const QString folder = parentOf(serverPath);
    const QString name = baseName(serverPath);
    // Counts up from 1 until a name is free; each try is one exists() check on disk.
    for (int n = 1;; ++n) {
        const QString candidate = join(folder, numberedName(name, n));
        if (!exists(candidate)) return candidate;
    }
}

QList<Drive::Item> Drive::children(const QString &serverPath) const {
    QList<Item> out;
    const QDir dir(diskPath(serverPath));
    for (const QFileInfo &info :
         dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        out.append({join(serverPath, info.fileName()), info});
    return out;
}

void Drive::walk(const std::function<void(const Item &)> &visit) const {
    QDirIterator it(m_root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    // Cutting the root's length off each disk path leaves the server path, for example root +
    // "/a/b" gives "/a/b".
    const int cut = m_root.size();
    while (it.hasNext()) {
        it.next();
        visit({it.filePath().mid(cut), it.fileInfo()});
    }
}

qint64 Drive::usage() const {
    return sizeOnDisk(m_root);
}

qint64 Drive::sizeOnDisk(const QString &diskPath) {
    const QFileInfo info(diskPath);
    // A missing path counts as 0 and a single file as its own size.
    if (!info.isDir()) return info.exists() ? info.size() : 0;
    qint64 total = 0;
    // Only files are summed, recursively, so folders themselves add nothing to usage.
    QDirIterator it(diskPath, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

bool Drive::copyTree(const QString &from, const QString &to) {
    const QFileInfo info(from);
    if (!info.isDir()) {
        // QFile::copy refuses an existing target, so the caller picks a free path first.
        if (!QFile::copy(from, to)) return false;
        QFile copy(to);
        // The copy is reopened in Append mode only to set its modification time back to the
        // source's without truncating it.
        if (copy.open(QIODevice::Append))
            copy.setFileTime(info.lastModified(), QFileDevice::FileModificationTime);
        return true;
    }
    if (!QDir().mkpath(to)) return false;
    const QDir dir(from);
    for (const QFileInfo &child :
         dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        if (!copyTree(child.filePath(), to + "/" + child.fileName())) return false;
    return true;
}

} // namespace devserver
