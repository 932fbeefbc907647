#include "statestore.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

namespace devserver {

namespace {

constexpr int maxEvents = 5000;

QString timeText(const QDateTime &t) {
    return t.isValid() ? t.toUTC().toString(Qt::ISODateWithMs) : QString();
}

QDateTime timeFrom(const QJsonValue &v) {
    return QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
}

QString hex(const QByteArray &b) {
    return QString::fromLatin1(b.toHex());
}
QByteArray unhex(const QJsonValue &v) {
    return QByteArray::fromHex(v.toString().toLatin1());
}

} // namespace

StateStore::StateStore(QString filePath) : m_filePath(std::move(filePath)) {}

bool StateStore::exists() const {
    return QFile::exists(m_filePath);
}

bool StateStore::load() {
    QFile file(m_filePath);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    if (root.isEmpty()) return false;

    users.clear();
    for (const QJsonValue &v : root.value("users").toArray()) {
        const QJsonObject o = v.toObject();
        users.append({o.value("id").toString(), o.value("username").toString(),
                      o.value("displayName").toString(), o.value("role").toString(),
                      o.value("quota").toInteger(), o.value("disabled").toBool(),
                      unhex(o.value("salt")), unhex(o.value("hash")),
                      timeFrom(o.value("createdAt")), timeFrom(o.value("lastLogin"))});
    }
    sessions.clear();
    for (const QJsonValue &v : root.value("sessions").toArray()) {
        const QJsonObject o = v.toObject();
        sessions.append({o.value("id").toString(), unhex(o.value("tokenHash")),
                         o.value("username").toString(), o.value("device").toString(),
                         o.value("client").toString(), o.value("ip").toString(),
                         timeFrom(o.value("createdAt")), timeFrom(o.value("lastSeen"))});
    }
    shares.clear();
    for (const QJsonValue &v : root.value("shares").toArray()) {
        const QJsonObject o = v.toObject();
        shares.append({o.value("id").toString(), o.value("username").toString(),
                       o.value("path").toString(), o.value("name").toString(),
                       o.value("dir").toBool(), unhex(o.value("salt")), unhex(o.value("hash")),
                       timeFrom(o.value("expiresAt")), timeFrom(o.value("createdAt")),
                       o.value("downloads").toInteger()});
    }
    trash.clear();
    for (const QJsonValue &v : root.value("trash").toArray()) {
        const QJsonObject o = v.toObject();
        trash.append({o.value("id").toString(), o.value("username").toString(),
                      o.value("name").toString(), o.value("path").toString(),
                      o.value("dir").toBool(), o.value("size").toInteger(),
                      timeFrom(o.value("deletedAt"))});
    }
    events.clear();
    for (const QJsonValue &v : root.value("events").toArray()) {
        const QJsonObject o = v.toObject();
        events.append({timeFrom(o.value("time")), o.value("user").toString(),
                       o.value("ip").toString(), o.value("action").toString(),
                       o.value("detail").toString()});
    }
    pairingCodes.clear();
    for (const QJsonValue &v : root.value("pairingCodes").toArray()) {
        const QJsonObject o = v.toObject();
        pairingCodes.append({o.value("code").toString(), o.value("username").toString(),
                             timeFrom(o.value("expiresAt"))});
    }
    const QJsonObject s = root.value("settings").toObject();
    settings.serverName = s.value("serverName").toString();
    settings.publicUrl = s.value("publicUrl").toString();
    settings.defaultQuota = s.value("defaultQuota").toInteger();
    settings.trashDays = s.value("trashDays").toInteger();
    settings.registration = s.value("registration").toBool();
    settings.webdav = s.value("webdav").toBool();
    settings.sharing = s.value("sharing").toBool();
    return true;
}

bool StateStore::save() const {
    QJsonArray u;
    for (const User &x : users)
        u.append(QJsonObject{{"id", x.id},
                             {"username", x.username},
                             {"displayName", x.displayName},
                             {"role", x.role},
                             {"quota", x.quota},
                             {"disabled", x.disabled},
                             {"salt", hex(x.salt)},
                             {"hash", hex(x.hash)},
                             {"createdAt", timeText(x.createdAt)},
                             {"lastLogin", timeText(x.lastLogin)}});
    QJsonArray se;
    for (const Session &x : sessions)
        se.append(QJsonObject{{"id", x.id},
                              {"tokenHash", hex(x.tokenHash)},
                              {"username", x.username},
                              {"device", x.device},
                              {"client", x.client},
                              {"ip", x.ip},
                              {"createdAt", timeText(x.createdAt)},
                              {"lastSeen", timeText(x.lastSeen)}});
    QJsonArray sh;
    for (const Share &x : shares)
        sh.append(QJsonObject{{"id", x.id},
                              {"username", x.username},
                              {"path", x.path},
                              {"name", x.name},
                              {"dir", x.dir},
                              {"salt", hex(x.salt)},
                              {"hash", hex(x.hash)},
                              {"expiresAt", timeText(x.expiresAt)},
                              {"createdAt", timeText(x.createdAt)},
                              {"downloads", x.downloads}});
    QJsonArray tr;
    for (const TrashItem &x : trash)
        tr.append(QJsonObject{{"id", x.id},
                              {"username", x.username},
                              {"name", x.name},
                              {"path", x.path},
                              {"dir", x.dir},
                              {"size", x.size},
                              {"deletedAt", timeText(x.deletedAt)}});
    QJsonArray ev;
    for (const Event &x : events)
        ev.append(QJsonObject{{"time", timeText(x.time)},
                              {"user", x.user},
                              {"ip", x.ip},
                              {"action", x.action},
                              {"detail", x.detail}});
    QJsonArray pc;
    for (const PairingCode &x : pairingCodes)
        pc.append(QJsonObject{
            {"code", x.code}, {"username", x.username}, {"expiresAt", timeText(x.expiresAt)}});

    const QJsonObject root{
        {"version", 1}, {"users", u},   {"sessions", se},     {"shares", sh},
        {"trash", tr},  {"events", ev}, {"pairingCodes", pc}, {"settings", settingsJson(settings)}};
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(QJsonDocument(root).toJson(QJsonDocument::Compact));
    return file.commit();
}

StateStore::User *StateStore::user(const QString &username) {
    for (User &u : users)
        if (u.username == username) return &u;
    return nullptr;
}

const StateStore::User *StateStore::user(const QString &username) const {
    for (const User &u : users)
        if (u.username == username) return &u;
    return nullptr;
}

StateStore::User *StateStore::userById(const QString &id) {
    for (User &u : users)
        if (u.id == id) return &u;
    return nullptr;
}

StateStore::Session *StateStore::sessionByToken(const QByteArray &tokenHash) {
    for (Session &s : sessions)
        if (s.tokenHash == tokenHash) return &s;
    return nullptr;
}

void StateStore::addEvent(const QString &user, const QString &ip, const QString &action,
                          const QString &detail) {
    events.append({QDateTime::currentDateTimeUtc(), user, ip, action, detail});
    if (events.size() > maxEvents) events.remove(0, events.size() - maxEvents);
}

QJsonObject StateStore::settingsJson(const Settings &s) {
    return QJsonObject{{"serverName", s.serverName},
                       {"publicUrl", s.publicUrl},
                       {"defaultQuota", s.defaultQuota},
                       {"trashDays", s.trashDays},
                       {"registration", s.registration},
                       {"webdav", s.webdav},
                       {"sharing", s.sharing}};
}

} // namespace devserver
