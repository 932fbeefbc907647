/*
 * Builds a ShareLink from the server's JSON and writes the one status line shown for it.
 */
#include "sharelink.h"

#include "formatting.h"
#include "json.h"

ShareLink ShareLink::fromJson(const QJsonObject &json) {
    ShareLink s;
    s.id = jsonStr(json.value(QLatin1String("id")));
    s.url = jsonStr(json.value(QLatin1String("url")));
    s.path = jsonStr(json.value(QLatin1String("path")));
    s.name = jsonStr(json.value(QLatin1String("name")));
    s.dir = jsonBool(json.value(QLatin1String("dir")));
    s.hasPassword = jsonBool(json.value(QLatin1String("hasPassword")));
    s.expiresAt = jsonDate(json.value(QLatin1String("expiresAt")));
    s.downloads = jsonInt(json.value(QLatin1String("downloads")));
    return s;
}

QString shareStatusLine(const ShareLink &link) {
    // Uses the current local time; the two-argument form takes now so a test can fix the clock.
    return shareStatusLine(link, QDateTime::currentDateTime());
}

QString shareStatusLine(const ShareLink &link, const QDateTime &now) {
    const QString password =
        link.hasPassword ? QStringLiteral("с паролем") : QStringLiteral("без пароля");
    // An invalid expiresAt means the link never expires, so no date is formatted for it.
    const QString lifetime = link.expiresAt.isValid()
                                 ? QStringLiteral("до ") + fmtShortDate(link.expiresAt, now)
                                 : QStringLiteral("бессрочно");
    // Three parts joined by commas: the password word, then the lifetime, then the download count
    // as a plain number.
    return password + QStringLiteral(", ") + lifetime + QStringLiteral(", скачиваний: ") +
           QString::number(link.downloads);
}
