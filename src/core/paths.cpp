#include "paths.h"

#include <QSysInfo>
#include <QTextBoundaryFinder>

QString joinPath(const QString &dir, const QString &name) {
    if (dir == QLatin1String("/")) return u'/' + name;
    return dir + u'/' + name;
}

QString parentOf(const QString &path) {
    if (path.isEmpty() || path == QLatin1String("/")) return QStringLiteral("/");
    const qsizetype i = path.lastIndexOf(u'/');
    return i > 0 ? path.left(i) : QStringLiteral("/");
}

QString baseName(const QString &path) {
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
    const qsizetype end = finder.toNextBoundary();
    return trimmed.left(end > 0 ? end : 1).toUpper();
}

QString composeDeviceName(bool windows, const QString &computerName, const QString &hostName) {
    if (windows)
        return QStringLiteral("Windows · ") + (computerName.isNull() ? hostName : computerName);
    return QStringLiteral("Linux · ") + hostName;
}

QString deviceName() {
#ifdef Q_OS_WIN
    const QString computerName = qEnvironmentVariableIsSet("COMPUTERNAME")
                                     ? qEnvironmentVariable("COMPUTERNAME", QStringLiteral(""))
                                     : QString();
    return composeDeviceName(true, computerName, QSysInfo::machineHostName());
#else
    return composeDeviceName(false, QString(), QSysInfo::machineHostName());
#endif
}
