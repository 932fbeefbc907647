/*
 * Defines the fixed set of file kinds and picks one for a file from its MIME type and name.
 * kindByName checks three media MIME prefixes first, then the lowercased text after the last dot
 * against an extension table, then a text/ MIME prefix, and otherwise falls back to other. The
 * table maps extensions to pointers to the FileKinds constants, so every caller gets a reference
 * to one of those shared objects. kindOf is the same lookup fed from an Entry.
 */
#include "filekind.h"

#include "entry.h"

#include <QHash>

namespace FileKinds {
const FileKind pdf{QStringLiteral("pdf"), QStringLiteral("pdf"), 0xFFE5484D, QStringLiteral("PDF")};
const FileKind doc{QStringLiteral("doc"), QStringLiteral("doc"), 0xFF3B6FE0,
                   QStringLiteral("Документ")};
const FileKind xls{QStringLiteral("xls"), QStringLiteral("table"), 0xFF1F9D63,
                   QStringLiteral("Таблица")};
const FileKind ppt{QStringLiteral("ppt"), QStringLiteral("slideshow"), 0xFFE8762B,
                   QStringLiteral("Презентация")};
const FileKind zip{QStringLiteral("zip"), QStringLiteral("archive"), 0xFF8C6A4F,
                   QStringLiteral("Архив")};
const FileKind audio{QStringLiteral("audio"), QStringLiteral("audio"), 0xFF9B51E0,
                     QStringLiteral("Аудио")};
const FileKind video{QStringLiteral("video"), QStringLiteral("movie"), 0xFF4A5390,
                     QStringLiteral("Видео")};
const FileKind image{QStringLiteral("image"), QStringLiteral("image"), 0xFF0E9F9E,
                     QStringLiteral("Изображение")};
const FileKind text{QStringLiteral("text"), QStringLiteral("text"), 0xFF5A6285,
                    QStringLiteral("Текст")};
const FileKind apk{QStringLiteral("apk"), QStringLiteral("android"), 0xFF2FA84F,
                   QStringLiteral("Приложение")};
const FileKind other{QStringLiteral("other"), QStringLiteral("file"), 0xFF8A91B0,
                     QStringLiteral("Файл")};
} // namespace FileKinds

namespace {

const QHash<QString, const FileKind *> &byExtension() {
    // Built on the first call and kept from then on. Each group's string is split on spaces, so
    // "doc docx odt rtf" gives four keys that all point at &doc. An extension listed in two groups
    // would map to the later one, since insert replaces.
    static const QHash<QString, const FileKind *> table = [] {
        using namespace FileKinds;
        const QList<QPair<const FileKind *, const char *>> groups = {
            {&pdf, "pdf"},
            {&doc, "doc docx odt rtf"},
            {&xls, "xls xlsx ods csv"},
            {&ppt, "ppt pptx odp"},
            {&zip, "zip rar 7z tar gz tgz xz bz2"},
            {&audio, "mp3 m4a flac wav ogg opus aac"},
            {&video, "mp4 mov mkv webm avi 3gp m4v"},
            {&image, "jpg jpeg png gif webp heic bmp svg"},
            {&text, "txt md log json xml yml yaml ini"},
            {&apk, "apk"},
        };
        QHash<QString, const FileKind *> result;
        for (const auto &[kind, extensions] : groups) {
            for (const QString &ext : QString::fromLatin1(extensions).split(u' '))
                result.insert(ext, kind);
        }
        return result;
    }();
    return table;
}

} // namespace

const FileKind &kindByName(const QString &name, const QString &mime) {
    // The MIME type wins over the extension for media, so a mislabelled clip still shows right.
    if (mime.startsWith(QLatin1String("image/"))) return FileKinds::image;
    if (mime.startsWith(QLatin1String("video/"))) return FileKinds::video;
    if (mime.startsWith(QLatin1String("audio/"))) return FileKinds::audio;
    // For "a.tar.gz" only "gz" is looked up, which gives zip. A name with no dot gives -1 and
    // skips the table, and so does a leading dot at 0.
    const qsizetype dot = name.lastIndexOf(u'.');
    // A leading dot marks a hidden file, not an extension.
    if (dot > 0) {
        // Lowercased, so "PHOTO.JPG" finds "jpg". A name ending in a dot looks up an empty key,
        // which finds nothing.
        const auto found = byExtension().constFind(name.mid(dot + 1).toLower());
        if (found != byExtension().constEnd()) return **found;
    }
    // Checked after the extension, so "report.csv" sent as text/csv still shows as a table.
    if (mime.startsWith(QLatin1String("text/"))) return FileKinds::text;
    return FileKinds::other;
}

const FileKind &kindOf(const Entry &entry) {
    return kindByName(entry.name, entry.mime);
}
