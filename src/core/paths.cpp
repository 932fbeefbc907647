/*
 * Helpers for "/"-separated server paths, avatar initials and the device name sent at sign-in.
 */
#include "paths.h"

#include <QSysInfo>
#include <QTextBoundaryFinder>

QString joinPath(const QString &dir, const QString &name) {
    // The root is handled apart so that joining gives "/a" rather than "//a".
    if (dir == QLatin1String("/")) return u'/' + name;
    return dir + u'/' + name;
}

QString parentOf(const QString &path) {
    if (path.isEmpty() || path == QLatin1String("/")) return QStringLiteral("/");
    const qsizetype i = path.lastIndexOf(u'/');
    // For "/a" the slash is at index 0, so the parent is the root; a path with no slash also gives
    // "/".
    return i > 0 ? path.left(i) : QStringLiteral("/");
}

QString baseName(const QString &path) {
    // With no slash, lastIndexOf returns -1, so the whole path is returned.
    return path.mid(path.lastIndexOf(u'/') + 1);
}

QString folderTitle(const QString &path) {
    if (path == QLatin1String("/")) return QStringLiteral("Мой диск");
    return baseName(path);
}

QString initialOf(const QString &name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) return QStringLiteral("?");
    // A whole grapheme cluster, so combining marks and emoji sequences are not cut apart.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, trimmed);
    qsizetype end = finder.toNextBoundary();
    // If the finder reports no boundary, at least one code unit is still taken.
    if (end <= 0) end = 1;
    // Qt 6.4 breaks between the halves of a supplementary character when an Indic letter
    // follows it: the character stays whole, with the marks that belong to it.
    if (end < trimmed.size() && trimmed.at(end - 1).isHighSurrogate() &&
        trimmed.at(end).isLowSurrogate()) {
        ++end;
        // The marks that follow are taken too, each read as a full code point when it is a
        // surrogate pair, up to the first character that is not a mark.
        while (end < trimmed.size()) {
            char32_t next = trimmed.at(end).unicode();
            const bool pair = QChar::isHighSurrogate(next) && end + 1 < trimmed.size() &&
                              trimmed.at(end + 1).isLowSurrogate();
            if (pair) next = QChar::surrogateToUcs4(trimmed.at(end), trimmed.at(end + 1));
            if (!QChar::isMark(next)) break;
            end += pair ? 2 : 1;
        }
    }
    return trimmed.left(end).toUpper();
}

QString composeDeviceName(bool windows, const QString &computerName, const QString &hostName) {
    if (windows)
        return QStringLiteral("Windows · ") + (computerName.isNull() ? hostName : computerName);
    return QStringLiteral("Linux · ") + hostName;
}

QString deviceName() {
#ifdef Q_OS_WIN
    // An unset variable gives a null string, so composeDeviceName falls back to the host name only
    // then; a variable that is set but empty is used as it is.
    const QString computerName = qEnvironmentVariableIsSet("COMPUTERNAME")
                                     ? qEnvironmentVariable("COMPUTERNAME", QStringLiteral(""))
                                     : QString();
    return composeDeviceName(true, computerName, QSysInfo::machineHostName());
#else
    return composeDeviceName(false, QString(), QSysInfo::machineHostName());
#endif
}
