/*
 * Converts device sessions to and from QVariantMap under one set of keys, builds the texts of a
 * session row, and keeps a flat list model of sessions for QML. sessionToVariant and
 * sessionFromVariant share the keys below, so a map made by one reads back through the other.
 * DeviceSessionList holds the sessions in a QList: reset replaces all of them, remove drops one
 * row by id, and rowOf is the linear search that remove and find rely on.
 */
#include "account/sessionrow.h"

#include "formatting.h"

#include <utility>

namespace {

// Both conversions use these keys, so a rename changes what QML reads from the session role and
// what sessionFromVariant accepts.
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
    // lastSeen is taken only when the variant holds a QDateTime; a missing key or any other type
    // leaves the default date.
    if (lastSeen.metaType() == QMetaType::fromType<QDateTime>())
        session.lastSeen = lastSeen.toDateTime();
    // A missing "current" key reads as false.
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
    return (session.ip.isEmpty() ? QStringLiteral("—") : session.ip) +
           QStringLiteral(" · активность ") + fmtShortDate(session.lastSeen);
}

QString SessionRow::icon(const DeviceSession &session) {
    // Only the exact client "web" gets the computer icon; any other value, empty included, gets
    // the phone.
    return session.client == QLatin1String("web") ? QStringLiteral("computer")
                                                  : QStringLiteral("phone");
}

int DeviceSessionList::rowCount(const QModelIndex &parent) const {
    // A flat list: a valid parent has no children.
    return parent.isValid() ? 0 : int(m_sessions.size());
}

QVariant DeviceSessionList::data(const QModelIndex &index, int role) const {
    // checkIndex refuses child and out-of-range indexes, so at() below stays in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const DeviceSession &session = m_sessions.at(index.row());
    switch (role) {
    // The whole session as one map, under the keys of sessionToVariant.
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

void DeviceSessionList::reset(QList<DeviceSession> sessions) {
    // Views drop every row and read the list again.
    beginResetModel();
    m_sessions = std::move(sessions);
    endResetModel();
}

void DeviceSessionList::remove(const QString &id) {
    const int row = rowOf(id);
    // An unknown id changes nothing and emits no signal.
    if (row < 0) return;
    // The list changes between begin and end so attached views stay in step with it.
    beginRemoveRows({}, row, row);
    m_sessions.removeAt(row);
    endRemoveRows();
}

int DeviceSessionList::rowOf(const QString &id) const {
    for (qsizetype i = 0; i < m_sessions.size(); ++i)
        if (m_sessions.at(i).id == id) return int(i);
    return -1;
}

QString DeviceSessionList::idAt(int row) const {
    // A row outside the list, such as -1, gives an empty id.
    return row >= 0 && row < m_sessions.size() ? m_sessions.at(row).id : QString();
}

const DeviceSession *DeviceSessionList::find(const QString &id) const {
    const int row = rowOf(id);
    // The pointer points into m_sessions and lasts only until the list next changes through reset
    // or remove.
    return row < 0 ? nullptr : &m_sessions.at(row);
}
