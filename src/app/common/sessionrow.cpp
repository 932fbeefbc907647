/*
 * Converts device sessions to and from the maps QML passes around, and builds the title, subtitle
 * and icon name of a session's row. It also supplies the role values of the session list model.
 * The QML-facing helpers rebuild a session from its map before calling these functions, so both
 * directions must use the same keys.
 */
#include "common/sessionrow.h"

#include "formatting.h"

namespace {

// sessionToVariant writes these keys and sessionFromVariant reads them; renaming one changes what
// QML sees.
const QString kId = QStringLiteral("id");
const QString kUsername = QStringLiteral("username");
const QString kDevice = QStringLiteral("device");
const QString kClient = QStringLiteral("client");
const QString kIp = QStringLiteral("ip");
const QString kLastSeen = QStringLiteral("lastSeen");
const QString kCurrent = QStringLiteral("current");

} // namespace

QVariantMap sessionToVariant(const DeviceSession &session) {
    return {{kId, session.id},          {kUsername, session.username},
            {kDevice, session.device},  {kClient, session.client},
            {kIp, session.ip},          {kLastSeen, session.lastSeen},
            {kCurrent, session.current}};
}

DeviceSession sessionFromVariant(const QVariantMap &map) {
    DeviceSession session;
    session.id = map.value(kId).toString();
    session.username = map.value(kUsername).toString();
    session.device = map.value(kDevice).toString();
    session.client = map.value(kClient).toString();
    session.ip = map.value(kIp).toString();
    const QVariant lastSeen = map.value(kLastSeen);
    // Only a value that is already a QDateTime is taken. Any other type, a string included, leaves
    // lastSeen as the session's default.
    if (lastSeen.metaType() == QMetaType::fromType<QDateTime>())
        session.lastSeen = lastSeen.toDateTime();
    session.current = map.value(kCurrent).toBool();
    return session;
}

QString SessionRow::title(const DeviceSession &session, bool showUser) {
    QString text =
        showUser ? session.username + QStringLiteral(" — ") + session.device : session.device;
    if (session.current) text += QStringLiteral(" (это устройство)");
    return text;
}

QString SessionRow::subtitle(const DeviceSession &session) {
    // A session with no IP shows a dash in its place, followed by " · активность " and the short
    // date.
    return (session.ip.isEmpty() ? QStringLiteral("—") : session.ip) +
           QStringLiteral(" · активность ") + fmtShortDate(session.lastSeen);
}

QString SessionRow::icon(const DeviceSession &session) {
    // Only the exact client "web" gets the computer icon.
    return session.client == QLatin1String("web") ? QStringLiteral("computer")
                                                  : QStringLiteral("phone");
}

QVariant DeviceSessionList::recordData(const DeviceSession &session, int role) const {
    switch (role) {
    case SessionRole:
        return sessionToVariant(session);
    case IdRole:
        return session.id;
    case CurrentRole:
        return session.current;
    default:
        return {};
    }
}

QHash<int, QByteArray> DeviceSessionList::roleNames() const {
    return {{SessionRole, "session"}, {IdRole, "sessionId"}, {CurrentRole, "current"}};
}
