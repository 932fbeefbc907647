/*
 * Shared helpers for the per-OS platform files. Folder names are cleaned character by character
 * and joined under a base path, and that path is then created. The single-instance key is built
 * from the user name, reduced to plain characters, plus a hash of the full name and the home
 * folder.
 */
#include "platform.h"

#include <QCryptographicHash>
#include <QDir>

namespace platform {

namespace {

// A longer name is cut to this many UTF-16 units before trailing blanks and dots are trimmed.
constexpr qsizetype maxNameLength = 255;

// Control characters below 0x20 and the nine listed punctuation marks are replaced with "_".
bool forbiddenOnWindows(QChar c) {
    static const QString forbidden = QStringLiteral("<>:\"/\\|?*");
    return c.unicode() < 0x20 || forbidden.contains(c);
}

} // namespace

QString safeFolderName(const QString &name) {
    QString out = name;
    for (QChar &c : out) {
        if (forbiddenOnWindows(c)) c = QLatin1Char('_');
    }
    // Example: for a 300-unit name whose unit 254 is a high surrogate, the cut is 254 units rather
    // than 255.
    if (out.size() > maxNameLength) {
        qsizetype cut = maxNameLength;
        // Never leave half of a surrogate pair behind.
        if (out.at(cut - 1).isHighSurrogate()) --cut;
        out.truncate(cut);
    }
    // Trimming runs after the cut, so a cut that ends in a dot or blank is trimmed too. A name of
    // only dots ends up empty and becomes "_".
    while (!out.isEmpty() && (out.back() == QLatin1Char(' ') || out.back() == QLatin1Char('.')))
        out.chop(1);
    if (out.isEmpty()) out = QStringLiteral("_");
    return out;
}

QString ensureFolder(const QString &base, const QStringList &names) {
    if (base.isEmpty()) return {};
    QString path = QDir::fromNativeSeparators(base);
    for (const QString &name : names)
        path += QLatin1Char('/') + safeFolderName(name);
    // A name cannot bring in ".." (it becomes "_"), so only base can hold segments that cleanPath
    // folds.
    path = QDir::cleanPath(path);
    QDir().mkpath(path);
    return QDir::toNativeSeparators(path);
}

QIcon windowIcon() {
    return QIcon(QStringLiteral(":/kiruno/platform/logo.png"));
}

QString instanceKey(const QString &userName) {
    QString user = userName.left(32);
    for (QChar &c : user) {
        const bool plain = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                           (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                           (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                           c == QLatin1Char('-') || c == QLatin1Char('_');
        if (!plain) c = QLatin1Char('_');
    }
    // The hash covers the whole name, not the 32-unit cut, so long names sharing a prefix still
    // differ. The 16 hex digits keep 64 bits of the SHA-256.
    const QByteArray hash = QCryptographicHash::hash(
        (userName + QLatin1Char('\n') + QDir::homePath()).toUtf8(), QCryptographicHash::Sha256);
    return QStringLiteral("kiruno-") + user + QLatin1Char('-') +
           QString::fromLatin1(hash.toHex().left(16));
}

} // namespace platform
