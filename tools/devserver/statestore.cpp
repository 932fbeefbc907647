/*
 * Keeps the server's state as a JSON snapshot plus an append-only journal beside it, so each
 * commit writes only what changed. markSaved() records a cheap copy of the lists as last saved.
 * commit() diffs the live lists against it through listChange and appends one synced compact line
 * tagged with the snapshot's journal id. fold() rewrites the whole snapshot under a new id when
 * the journal outgrows it or an append fails. load() reads the snapshot, then replays the matching
 * journal lines through apply(), whose applyChange undoes listChange.
 */
#include "statestore.h"

#include "secrets.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QSet>

#include <algorithm>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace devserver {

namespace {

// Oldest events beyond this count are dropped by trimEvents, both live and when a journal is
// replayed.
constexpr int maxEvents = 5000;
// A journal shorter than this is never folded: tiny states would be rewritten too often.
constexpr qint64 minFoldBytes = 64 * 1024;

using User = StateStore::User;
using Session = StateStore::Session;
using Share = StateStore::Share;
using TrashItem = StateStore::TrashItem;
using Event = StateStore::Event;
using PairingCode = StateStore::PairingCode;

// Invalid times become an empty string, and timeFrom turns that back into an invalid QDateTime, so
// unset times survive the round trip; valid ones are stored in UTC.
QString timeText(const QDateTime &t) {
    return t.isValid() ? t.toUTC().toString(Qt::ISODateWithMs) : QString();
}

QDateTime timeFrom(const QJsonValue &v) {
    return QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
}

// Salts and hashes are stored as hex text; an empty array becomes an empty string and back.
QString hex(const QByteArray &b) {
    return QString::fromLatin1(b.toHex());
}
QByteArray unhex(const QJsonValue &v) {
    return QByteArray::fromHex(v.toString().toLatin1());
}

QJsonObject toJson(const User &x) {
    return QJsonObject{{"id", x.id},
                       {"username", x.username},
                       {"displayName", x.displayName},
                       {"role", x.role},
                       {"quota", x.quota},
                       {"disabled", x.disabled},
                       {"salt", hex(x.salt)},
                       {"hash", hex(x.hash)},
                       {"createdAt", timeText(x.createdAt)},
                       {"lastLogin", timeText(x.lastLogin)}};
}
QJsonObject toJson(const Session &x) {
    return QJsonObject{{"id", x.id},
                       {"tokenHash", hex(x.tokenHash)},
                       {"username", x.username},
                       {"device", x.device},
                       {"client", x.client},
                       {"ip", x.ip},
                       {"createdAt", timeText(x.createdAt)},
                       {"lastSeen", timeText(x.lastSeen)}};
}
QJsonObject toJson(const Share &x) {
    return QJsonObject{{"id", x.id},
                       {"username", x.username},
                       {"path", x.path},
                       {"name", x.name},
                       {"dir", x.dir},
                       {"salt", hex(x.salt)},
                       {"hash", hex(x.hash)},
                       {"expiresAt", timeText(x.expiresAt)},
                       {"createdAt", timeText(x.createdAt)},
                       {"downloads", x.downloads}};
}
QJsonObject toJson(const TrashItem &x) {
    return QJsonObject{{"id", x.id},
                       {"username", x.username},
                       {"name", x.name},
                       {"path", x.path},
                       {"dir", x.dir},
                       {"size", x.size},
                       {"deletedAt", timeText(x.deletedAt)}};
}
QJsonObject toJson(const Event &x) {
    return QJsonObject{{"time", timeText(x.time)},
                       {"user", x.user},
                       {"ip", x.ip},
                       {"action", x.action},
                       {"detail", x.detail}};
}
QJsonObject toJson(const PairingCode &x) {
    return QJsonObject{
        {"code", x.code}, {"username", x.username}, {"expiresAt", timeText(x.expiresAt)}};
}

// Positional: the values follow the member order of User, so a new field needs its place here as
// well as in toJson. Missing keys read as empty, zero or false.
void read(const QJsonObject &o, User &x) {
    x = {o.value("id").toString(),
         o.value("username").toString(),
         o.value("displayName").toString(),
         o.value("role").toString(),
         o.value("quota").toInteger(),
         o.value("disabled").toBool(),
         unhex(o.value("salt")),
         unhex(o.value("hash")),
         timeFrom(o.value("createdAt")),
         timeFrom(o.value("lastLogin"))};
}
void read(const QJsonObject &o, Session &x) {
    x = {o.value("id").toString(),       unhex(o.value("tokenHash")),
         o.value("username").toString(), o.value("device").toString(),
         o.value("client").toString(),   o.value("ip").toString(),
         timeFrom(o.value("createdAt")), timeFrom(o.value("lastSeen"))};
}
void read(const QJsonObject &o, Share &x) {
    x = {o.value("id").toString(),       o.value("username").toString(),
         o.value("path").toString(),     o.value("name").toString(),
         o.value("dir").toBool(),        unhex(o.value("salt")),
         unhex(o.value("hash")),         timeFrom(o.value("expiresAt")),
         timeFrom(o.value("createdAt")), o.value("downloads").toInteger()};
}
void read(const QJsonObject &o, TrashItem &x) {
    x = {o.value("id").toString(),      o.value("username").toString(), o.value("name").toString(),
         o.value("path").toString(),    o.value("dir").toBool(),        o.value("size").toInteger(),
         timeFrom(o.value("deletedAt"))};
}
void read(const QJsonObject &o, Event &x) {
    x = {timeFrom(o.value("time")), o.value("user").toString(), o.value("ip").toString(),
         o.value("action").toString(), o.value("detail").toString()};
}
void read(const QJsonObject &o, PairingCode &x) {
    x = {o.value("code").toString(), o.value("username").toString(),
         timeFrom(o.value("expiresAt"))};
}

// Every field is set from the object, so a missing key yields false, zero or empty whatever the
// struct's defaults; a snapshot without settings gets sharing, registration and webdav off.
StateStore::Settings settingsFrom(const QJsonObject &s) {
    StateStore::Settings out;
    out.serverName = s.value("serverName").toString();
    out.publicUrl = s.value("publicUrl").toString();
    out.defaultQuota = s.value("defaultQuota").toInteger();
    out.trashDays = s.value("trashDays").toInteger();
    out.registration = s.value("registration").toBool();
    out.webdav = s.value("webdav").toBool();
    out.sharing = s.value("sharing").toBool();
    return out;
}

// Records are matched across saves by these keys, pairing codes by their code. Events have no key
// and are tracked by position in changes().
QString keyOf(const User &x) {
    return x.id;
}
QString keyOf(const Session &x) {
    return x.id;
}
QString keyOf(const Share &x) {
    return x.id;
}
QString keyOf(const TrashItem &x) {
    return x.id;
}
QString keyOf(const PairingCode &x) {
    return x.code;
}

template <typename T> QJsonArray arrayOf(const QList<T> &list) {
    QJsonArray out;
    for (const T &x : list)
        out.append(toJson(x));
    return out;
}

// Each element is default-constructed in place and then filled by read; a non-object entry reads
// as an empty record.
template <typename T> QList<T> listOf(const QJsonValue &value) {
    QList<T> out;
    for (const QJsonValue &v : value.toArray())
        read(v.toObject(), out.emplace_back());
    return out;
}

// What turns saved into live: records to put (changed in place or new at the end) and keys
// to drop, or the whole list when its order changed otherwise. Null when nothing changed.
template <typename T> QJsonValue listChange(const QList<T> &saved, const QList<T> &live) {
    // QList copies share storage until one is modified, so a list untouched since markSaved still
    // points at the same data and needs no comparison.
    if (saved.constData() == live.constData() && saved.size() == live.size()) return {};
    QHash<QString, qsizetype> where;
    where.reserve(saved.size());
    for (qsizetype i = 0; i < saved.size(); ++i)
        where.insert(keyOf(saved[i]), i);
    QJsonArray put;
    QSet<QString> added;
    qsizetype last = -1;
    qsizetype kept = 0;
    // Duplicate keys in the saved list would make put and drop ambiguous, so they force a full
    // set.
    bool incremental = where.size() == saved.size();
    // Kept records must come before any new one and in their saved order. Example: saved [a,b,c],
    // live [a,c,d] keeps a (index 0) and c (index 2), puts d plus c if it changed, and drops b;
    // live [c,a] meets index 0 after 2, so the whole list is set.
    for (qsizetype i = 0; incremental && i < live.size(); ++i) {
        const T &x = live[i];
        const QString key = keyOf(x);
        const auto it = where.constFind(key);
        // A key absent from the saved list is new; the same new key twice would be merged into one
        // record on replay, so it forces a full set.
        if (it == where.cend()) {
            incremental = !added.contains(key);
            added.insert(key);
            put.append(toJson(x));
            continue;
        }
        // Replaying puts keeps the old records in place and appends the new ones.
        incremental = added.isEmpty() && *it > last;
        last = *it;
        ++kept;
        if (!(saved[*it] == x)) put.append(toJson(x));
    }
    if (!incremental) return QJsonObject{{"set", arrayOf(live)}};
    QJsonArray drop;
    // The drop list is built only when some saved record went unmatched, from keys absent in live.
    if (kept != saved.size()) {
        QSet<QString> liveKeys;
        for (const T &x : live)
            liveKeys.insert(keyOf(x));
        for (const T &x : saved)
            if (!liveKeys.contains(keyOf(x))) drop.append(keyOf(x));
    }
    // A list that was modified but ends up equal to the saved one returns null here, and changes()
    // leaves it out.
    if (put.isEmpty() && drop.isEmpty()) return {};
    QJsonObject change;
    if (!drop.isEmpty()) change.insert("drop", drop);
    if (!put.isEmpty()) change.insert("put", put);
    return change;
}

// A set replaces the list. Otherwise drops go first, then each put replaces the record with its
// key in place or is appended, which reproduces the order listChange checked for.
template <typename T> void applyChange(QList<T> &list, const QJsonValue &value) {
    const QJsonObject change = value.toObject();
    if (change.isEmpty()) return;
    if (change.contains("set")) {
        list = listOf<T>(change.value("set"));
        return;
    }
    QSet<QString> drop;
    for (const QJsonValue &v : change.value("drop").toArray())
        drop.insert(v.toString());
    if (!drop.isEmpty()) list.removeIf([&](const T &x) { return drop.contains(keyOf(x)); });
    for (const QJsonValue &v : change.value("put").toArray()) {
        T x;
        read(v.toObject(), x);
        const QString key = keyOf(x);
        const auto it =
            std::find_if(list.begin(), list.end(), [&](const T &y) { return keyOf(y) == key; });
        if (it == list.end())
            list.append(std::move(x));
        else
            *it = std::move(x);
    }
}

void trimEvents(QList<Event> &events) {
    if (events.size() > maxEvents) events.remove(0, events.size() - maxEvents);
}

// fdatasync flushes the file's data to disk, _commit its Windows counterpart; true on success.
bool syncFile(int handle) {
#ifdef Q_OS_WIN
    return _commit(handle) == 0;
#else
    return ::fdatasync(handle) == 0;
#endif
}

// A new or renamed directory entry survives a power loss only once its folder is synced.
void syncFolder(const QString &path) {
#ifndef Q_OS_WIN
    // On Windows nothing is done; elsewhere a folder that cannot be opened is skipped and fsync's
    // result is ignored.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
#else
    Q_UNUSED(path);
#endif
}

} // namespace

// The journal sits beside the snapshot under its base name, e.g. data/state.json gives
// data/state.journal.
StateStore::StateStore(QString filePath)
    : m_filePath(std::move(filePath)),
      m_journalPath(QFileInfo(m_filePath)
                        .dir()
                        .filePath(QFileInfo(m_filePath).completeBaseName() + ".journal")) {}

StateStore::~StateStore() = default;

bool StateStore::exists() const {
    return QFile::exists(m_filePath);
}

// With the journal id gone, the next commit() folds a full snapshot; markSaved makes the empty
// state the baseline.
void StateStore::clear() {
    users.clear();
    sessions.clear();
    shares.clear();
    trash.clear();
    events.clear();
    pairingCodes.clear();
    settings = Settings();
    m_journalId.clear();
    m_journalBytes = 0;
    m_snapshotBytes = 0;
    markSaved();
}

bool StateStore::load() {
    QFile file(m_filePath);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = file.readAll();
    const QJsonObject root = QJsonDocument::fromJson(bytes).object();
    // A missing, unreadable, unparsable or empty snapshot gives false before clear(), leaving the
    // live state untouched.
    if (root.isEmpty()) return false;

    clear();
    users = listOf<User>(root.value("users"));
    sessions = listOf<Session>(root.value("sessions"));
    shares = listOf<Share>(root.value("shares"));
    trash = listOf<TrashItem>(root.value("trash"));
    events = listOf<Event>(root.value("events"));
    pairingCodes = listOf<PairingCode>(root.value("pairingCodes"));
    settings = settingsFrom(root.value("settings").toObject());
    m_snapshotBytes = bytes.size();
    m_journalId = root.value("journal").toString();
    // Any earlier journal handle is closed; append() reopens it and cuts it to m_journalBytes.
    m_journal.reset();

    // Only whole lines written after this snapshot count: a line cut short by a crash, and
    // anything after it, was never answered. The next append cuts the file back to them.
    QFile journal(m_journalPath);
    if (!m_journalId.isEmpty() && journal.open(QIODevice::ReadOnly)) {
        const QByteArray text = journal.readAll();
        qsizetype pos = 0;
        // A last line without a newline is never examined, and m_journalBytes stops at the end of
        // the last line applied.
        for (qsizetype end; (end = text.indexOf('\n', pos)) >= 0; pos = end + 1) {
            QJsonParseError error{};
            const QJsonDocument line = QJsonDocument::fromJson(text.mid(pos, end - pos), &error);
            // Lines left from an older snapshot carry its id, so leftovers after a failed
            // truncation stop the replay here.
            if (error.error != QJsonParseError::NoError ||
                line.object().value("journal").toString() != m_journalId)
                break;
            apply(line.object());
            m_journalBytes = end + 1;
        }
    }
    // The replayed state becomes the baseline, so the next commit records only changes made after
    // load.
    markSaved();
    return true;
}

bool StateStore::commit() {
    // Returns false only when a fold fails. markSaved is then skipped, so the pending changes stay
    // in the next diff and are retried.
    QJsonObject record = changes();
    if (record.isEmpty()) return true;
    if (m_journalId.isEmpty()) return fold(); // no snapshot yet for a journal to follow
    record.insert("journal", m_journalId);
    // A failed append may leave part of a line behind: only a fresh snapshot is sure then.
    if (!append(QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n')) return fold();
    markSaved();
    // Folding once the journal outgrows the snapshot keeps both the replay at start and the
    // snapshot writes proportional to the changes made.
    if (m_journalBytes > std::max(m_snapshotBytes, minFoldBytes)) fold();
    return true;
}

bool StateStore::fold() {
    const QString id = Secrets::randomId(9);
    const QJsonObject root{{"version", 1},
                           {"journal", id},
                           {"users", arrayOf(users)},
                           {"sessions", arrayOf(sessions)},
                           {"shares", arrayOf(shares)},
                           {"trash", arrayOf(trash)},
                           {"events", arrayOf(events)},
                           {"pairingCodes", arrayOf(pairingCodes)},
                           {"settings", settingsJson(settings)}};
    const QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Compact);
    // QSaveFile writes a temporary file and renames it over the snapshot on commit(), so a failure
    // leaves the previous snapshot whole and the journal id unchanged.
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return false;
    // Syncing the folder makes the rename durable before the journal is emptied.
    syncFolder(QFileInfo(m_filePath).path());
    // The old records name the old snapshot and are skipped even if emptying fails.
    m_journalId = id;
    m_snapshotBytes = bytes.size();
    m_journalBytes = 0;
    // An open journal is truncated through its handle; otherwise the file is deleted and append()
    // creates it anew.
    if (m_journal)
        m_journal->resize(0);
    else
        QFile::remove(m_journalPath);
    markSaved();
    return true;
}

bool StateStore::append(const QByteArray &line) {
    // The journal is opened on first use and kept open across commits; a newly created file also
    // needs its folder synced.
    if (!m_journal) {
        auto journal = std::make_unique<QFile>(m_journalPath);
        if (!journal->open(QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered))
            return false;
        m_journal = std::move(journal);
        syncFolder(QFileInfo(m_journalPath).path());
    }
    // Append mode writes at the end, so the file is first cut back to m_journalBytes, dropping any
    // torn tail from a crash or an earlier failed write. The line is synced before success is
    // reported.
    if ((m_journal->size() != m_journalBytes && !m_journal->resize(m_journalBytes)) ||
        m_journal->write(line) != line.size() || !syncFile(m_journal->handle())) {
        // Dropping the handle forces a reopen on the next append; commit() folds meanwhile.
        m_journal.reset();
        return false;
    }
    m_journalBytes += line.size();
    return true;
}

QJsonObject StateStore::changes() const {
    QJsonObject record;
    const auto add = [&](const char *name, const QJsonValue &change) {
        if (!change.isNull()) record.insert(QLatin1String(name), change);
    };
    add("users", listChange(m_saved.users, users));
    add("sessions", listChange(m_saved.sessions, sessions));
    add("shares", listChange(m_saved.shares, shares));
    add("trash", listChange(m_saved.trash, trash));
    add("pairingCodes", listChange(m_saved.pairingCodes, pairingCodes));
    if (!(settings == m_saved.settings)) record.insert("settings", settingsJson(settings));
    // Events only grow at the end and lose their oldest: the new ones are enough, unless
    // the list was changed some other way.
    const qsizetype n = m_eventsAdded;
    // Example: 5000 saved events, then three addEvent calls: trimming drops the three oldest, the
    // size stays 5000 = min(5000, 5003), before = 4996 is where the old last event now sits, and
    // only the three new ones are written as an add. With nothing saved before, before is negative
    // and nothing is compared.
    const qsizetype before = events.size() - n - 1;
    const bool appended = n <= events.size() &&
                          events.size() == std::min<qsizetype>(maxEvents, m_saved.eventCount + n) &&
                          (before < 0 || events[before] == m_saved.lastEvent);
    // A list changed other than through addEvent, or more new events than the cap, fails the check
    // and is written whole.
    if (!appended)
        record.insert("events", QJsonObject{{"set", arrayOf(events)}});
    else if (n > 0)
        record.insert("events", QJsonObject{{"add", arrayOf(events.mid(events.size() - n))}});
    return record;
}

// Replays one record from changes(); an events add is trimmed as addEvent trims, so replay ends
// with the same list.
void StateStore::apply(const QJsonObject &record) {
    applyChange(users, record.value("users"));
    applyChange(sessions, record.value("sessions"));
    applyChange(shares, record.value("shares"));
    applyChange(trash, record.value("trash"));
    applyChange(pairingCodes, record.value("pairingCodes"));
    if (record.contains("settings")) settings = settingsFrom(record.value("settings").toObject());
    const QJsonObject e = record.value("events").toObject();
    if (e.contains("set")) events = listOf<Event>(e.value("set"));
    if (e.contains("add")) {
        events.append(listOf<Event>(e.value("add")));
        trimEvents(events);
    }
}

// Copying the lists is cheap because storage is shared; events keep only their count and last
// entry, which is all changes() compares.
void StateStore::markSaved() {
    m_saved.users = users;
    m_saved.sessions = sessions;
    m_saved.shares = shares;
    m_saved.trash = trash;
    m_saved.pairingCodes = pairingCodes;
    m_saved.settings = settings;
    m_saved.eventCount = events.size();
    m_saved.lastEvent = events.isEmpty() ? Event() : events.last();
    m_eventsAdded = 0;
}

// Linear scan; the first match wins, null when none.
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

// m_eventsAdded counts events added here since the last save, which lets changes() journal only
// the new ones.
void StateStore::addEvent(const QString &user, const QString &ip, const QString &action,
                          const QString &detail) {
    events.append({QDateTime::currentDateTimeUtc(), user, ip, action, detail});
    ++m_eventsAdded;
    trimEvents(events);
}

// Written whole whenever any setting differs from the saved ones, in snapshots and journal records
// alike.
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
