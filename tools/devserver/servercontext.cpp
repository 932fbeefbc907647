/*
 * Holds the server's shared state: the options, the persistent StateStore, the upload tracker, a
 * per-user cache of disk usage and the folder layout under the data directory. open loads or
 * resets state and seeds missing accounts, handlers change m_state and call persist, and close
 * folds everything into a fresh snapshot. It also turns bearer tokens into an authenticated Call,
 * issues tokens and pairing codes, and removes users along with all their records. It builds JSON
 * for users, sessions, shares, trash and disk space, and applies trash expiry and quotas.
 */
#include "servercontext.h"

#include "call.h"
#include "secrets.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include <httplib.h>

namespace devserver {

namespace {
constexpr int pairingMinutes = 60;
}

// The state file and the uploads folder sit directly in the data directory; nothing is read from
// them until open.
ServerContext::ServerContext(Options options)
    : m_options(std::move(options)), m_state(m_options.dataDir + "/state.json"),
      m_uploads(m_options.dataDir + "/uploads"), m_startedAt(QDateTime::currentDateTimeUtc()) {}

QString ServerContext::userFolder(const QString &username) const {
    return dataDir() + "/users/" + username;
}

// Each user's drive is users/<login>/files, next to users/<login>/trash; addUser creates both.
QString ServerContext::userRoot(const QString &username) const {
    return userFolder(username) + "/files";
}

QString ServerContext::trashPath(const StateStore::TrashItem &item) const {
    return userFolder(item.username) + "/trash/" + item.id;
}

QString ServerContext::cacheDir() const {
    return dataDir() + "/cache";
}

QString ServerContext::baseUrl() const {
    return m_baseUrl;
}
void ServerContext::setBaseUrl(const QString &url) {
    m_baseUrl = url;
}

QString ServerContext::publicBase() const {
    QString base = m_state.settings.publicUrl.trimmed();
    while (base.endsWith('/'))
        base.chop(1);
    // Trailing slashes are dropped so share links join cleanly with "/s/"; a blank publicUrl falls
    // back to the listening address.
    return base.isEmpty() ? m_baseUrl : base;
}

bool ServerContext::open() {
    QDir().mkpath(dataDir());
    m_uploads.reset();
    // A missing state.json and one that fails to load both count as fresh and start from an empty
    // store.
    const bool fresh = !m_state.exists() || !m_state.load();
    if (fresh) m_state.clear();
    QList<Account> accounts = m_options.accounts;
    // When no accounts are configured, two built-in ones are used, with the same fields the
    // command line would give.
    if (accounts.isEmpty()) {
        accounts.append({"admin", "admin", "Администратор", "admin", 0, false});
        accounts.append({"demo", "demo", "Демо", "user", 10LL << 30, false});
    }
    // Only logins not yet in the store are added, so an existing account keeps its stored
    // password, role and quota whatever the flags say.
    for (const Account &a : accounts)
        if (!m_state.user(a.username))
            addUser(a.username, a.password, a.displayName, a.role, a.quota).disabled = a.disabled;
    // A fresh snapshot: the journal starts empty and whatever a crash cut short is gone.
    if (!m_state.fold()) qWarning("devserver: cannot write %s/state.json", qPrintable(dataDir()));
    // Returns true when the store started empty, either because state.json was missing or because
    // it failed to load.
    return fresh;
}

void ServerContext::close() {
    if (!m_state.fold()) qWarning("devserver: cannot write %s/state.json", qPrintable(dataDir()));
}

void ServerContext::persist() {
    // A failed write is only logged; the in-memory change stays in effect.
    if (!m_state.commit()) qWarning("devserver: cannot write %s/state.json", qPrintable(dataDir()));
}

void ServerContext::log(const Call &call, const QString &action, const QString &detail) {
    m_state.addEvent(call.username, call.ip, action, detail);
}

StateStore::User &ServerContext::addUser(const QString &username, const QString &password,
                                         const QString &displayName, const QString &role,
                                         qint64 quota) {
    StateStore::User u;
    u.id = Secrets::randomId(9);
    u.username = username;
    u.displayName = displayName;
    u.role = role;
    u.quota = quota;
    u.salt = Secrets::salt();
    // Only a fresh 16-byte salt and the derived hash are kept, not the password itself.
    u.hash = Secrets::hashPassword(password, u.salt);
    u.createdAt = QDateTime::currentDateTimeUtc();
    QDir().mkpath(userRoot(username));
    QDir().mkpath(userFolder(username) + "/trash");
    m_state.users.append(u);
    // The reference points into m_state.users and is only good until that list changes again.
    return m_state.users.last();
}

bool ServerContext::removeUser(const QString &username, bool keepFiles) {
    if (keepFiles) {
        // Kept files leave the folder named by the login, for a place no login reaches: a
        // later account of the same login starts empty instead of taking them over.
        const StateStore::User *user = m_state.user(username);
        // A login demo with id abc moves to kept/demo.abc; when no user record exists, a random id
        // is used instead.
        const QString aside = dataDir() + "/kept/" + username + "." +
                              (user ? user->id : Secrets::randomId(9));
        // If the move fails, nothing has been removed yet and false is returned; a user with no
        // folder passes this step.
        if (QFileInfo::exists(userFolder(username)) &&
            !(QDir().mkpath(dataDir() + "/kept") && QDir().rename(userFolder(username), aside)))
            return false;
    }
    m_state.users.removeIf([&](const auto &u) { return u.username == username; });
    m_state.sessions.removeIf([&](const auto &s) { return s.username == username; });
    m_state.shares.removeIf([&](const auto &s) { return s.username == username; });
    m_state.pairingCodes.removeIf([&](const auto &p) { return p.username == username; });
    m_uploads.removeUser(username);
    forgetUsage(username);
    // The trash's files went with the folder either way.
    m_state.trash.removeIf([&](const auto &t) { return t.username == username; });
    // Without keepFiles, the whole folder (drive and trash) is deleted after the records are gone.
    if (!keepFiles) QDir(userFolder(username)).removeRecursively();
    return true;
}

QString ServerContext::issueToken(const QString &username, const QString &device,
                                  const QString &client, const QString &ip) {
    // Only the SHA-256 of the 32-byte token is stored, and the plain token is returned once to the
    // caller. Nothing here calls persist.
    const QString token = Secrets::randomId(32);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    m_state.sessions.append({Secrets::randomId(9), Secrets::hashToken(token), username,
                             device.isEmpty() ? QStringLiteral("Неизвестное устройство") : device,
                             client, ip, now, now});
    if (auto *u = m_state.user(username)) u->lastLogin = now;
    return token;
}

QString ServerContext::createPairingCode(const QString &username) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Expired codes are pruned each time a new one is made; each code lives pairingMinutes, which
    // is 60 minutes.
    m_state.pairingCodes.removeIf([&](const auto &p) { return p.expiresAt < now; });
    const QString code = Secrets::pairingCode();
    m_state.pairingCodes.append({code, username, now.addSecs(pairingMinutes * 60)});
    return code;
}

bool ServerContext::authenticate(Call &call) {
    const std::string header = call.req.get_header_value("Authorization");
    const std::string prefix = "Bearer ";
    StateStore::Session *session = nullptr;
    // The prefix match is case-sensitive, and a bare "Bearer " with no token is rejected.
    if (header.size() > prefix.size() && header.compare(0, prefix.size(), prefix) == 0)
        session = m_state.sessionByToken(
            Secrets::hashToken(QString::fromStdString(header.substr(prefix.size()))));
    const StateStore::User *user = session ? m_state.user(session->username) : nullptr;
    // Sessions of a disabled user stay stored but fail here with 401.
    if (!session || !user || user->disabled) {
        call.fail(401, "unauthorized", "Требуется вход");
        return false;
    }
    call.username = user->username;
    call.sessionId = session->id;
    call.admin = user->role == "admin";
    // lastSeen is shown to the minute: write the file only when it moved noticeably.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // For example, a session last seen 45 seconds ago from the same ip only updates memory; one
    // seen 61 seconds ago, or from a new ip, also writes the state.
    const bool worthSaving = session->lastSeen.secsTo(now) > 60 || session->ip != call.ip;
    session->lastSeen = now;
    session->ip = call.ip;
    if (worthSaving) persist();
    return true;
}

// The "used" field comes from a fresh walk of the drive, so each call costs a full usage count.
QJsonObject ServerContext::userJson(const StateStore::User &u) {
    return QJsonObject{{"id", u.id},
                       {"username", u.username},
                       {"displayName", u.displayName},
                       {"role", u.role},
                       {"quota", u.quota},
                       {"used", usage(u.username, true)},
                       {"disabled", u.disabled},
                       {"createdAt", Drive::isoTime(u.createdAt)},
                       {"lastLogin", u.lastLogin.isValid() ? QJsonValue(Drive::isoTime(u.lastLogin))
                                                           : QJsonValue()}};
}

QJsonObject ServerContext::sessionJson(const StateStore::Session &s,
                                       const QString &currentId) const {
    return QJsonObject{{"id", s.id},
                       {"username", s.username},
                       {"device", s.device},
                       {"client", s.client},
                       {"ip", s.ip},
                       {"createdAt", Drive::isoTime(s.createdAt)},
                       {"lastSeen", Drive::isoTime(s.lastSeen)},
                       {"current", s.id == currentId}};
}

QJsonObject ServerContext::shareJson(const StateStore::Share &s) const {
    return QJsonObject{{"id", s.id},
                       {"url", publicBase() + "/s/" + s.id},
                       {"path", s.path},
                       {"name", s.name},
                       {"dir", s.dir},
                       {"hasPassword", !s.hash.isEmpty()},
                       {"expiresAt", s.expiresAt.isValid() ? QJsonValue(Drive::isoTime(s.expiresAt))
                                                           : QJsonValue()},
                       {"downloads", s.downloads},
                       {"createdAt", Drive::isoTime(s.createdAt)}};
}

QDateTime ServerContext::trashExpiry(const StateStore::TrashItem &item) const {
    // A trashDays of zero or less means no expiry: the date is invalid, is shown as null and is
    // never purged.
    if (m_state.settings.trashDays <= 0) return {};
    return item.deletedAt.addDays(m_state.settings.trashDays);
}

QJsonObject ServerContext::trashJson(const StateStore::TrashItem &t) const {
    const QDateTime expires = trashExpiry(t);
    return QJsonObject{
        {"id", t.id},
        {"name", t.name},
        {"path", t.path},
        {"dir", t.dir},
        {"size", t.size},
        {"deletedAt", Drive::isoTime(t.deletedAt)},
        {"expiresAt", expires.isValid() ? QJsonValue(Drive::isoTime(expires)) : QJsonValue()}};
}

QJsonObject ServerContext::diskJson() const {
    const QStorageInfo storage(dataDir());
    return QJsonObject{{"total", storage.bytesTotal()}, {"free", storage.bytesAvailable()}};
}

void ServerContext::purgeExpiredTrash() {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QStringList expired;
    for (const auto &item : std::as_const(m_state.trash)) {
        const QDateTime expires = trashExpiry(item);
        if (expires.isValid() && expires <= now) expired.append(item.id);
    }
    // Ids are gathered first because purgeTrashItem removes entries from m_state.trash, which
    // would disturb the loop above.
    for (const QString &id : std::as_const(expired))
        purgeTrashItem(id);
    if (!expired.isEmpty()) persist();
}

void ServerContext::purgeTrashItem(const QString &id) {
    for (qsizetype i = 0; i < m_state.trash.size(); ++i) {
        // Only the first item with this id is removed; an unknown id does nothing.
        if (m_state.trash[i].id != id) continue;
        const QString path = trashPath(m_state.trash[i]);
        if (QFileInfo(path).isDir())
            QDir(path).removeRecursively();
        else
            QFile::remove(path);
        m_state.trash.removeAt(i);
        return;
    }
}

qint64 ServerContext::quotaLeft(const QString &username, bool fresh) {
    const auto *user = std::as_const(m_state).user(username);
    // -1 answers both an unknown user and a quota of zero or less.
    if (!user || user->quota <= 0) return -1;
    // Bytes of uploads still in progress count as used: a quota of 100, usage of 70 and 40 pending
    // give max(0, -10) = 0.
    return std::max<qint64>(0, user->quota - usage(username, fresh) -
                                   m_uploads.pendingBytes(username));
}

qint64 ServerContext::usage(const QString &username, bool fresh) {
    auto it = m_usage.find(username);
    // A cached count is reused unless fresh is asked for, until it is older than usageRecountMs or
    // 100 times the last walk, whichever is longer. For example, a walk of 80 ms keeps the count
    // for 8 s when usageRecountMs is 5000.
    if (!fresh && it != m_usage.end() &&
        it->counted.nsecsElapsed() <
            std::max(qint64(m_options.usageRecountMs) * 1000000, 100 * it->walkNs))
        return it->bytes;
    Usage counted;
    counted.counted.start();
    counted.bytes = drive(username).usage();
    counted.walkNs = counted.counted.nsecsElapsed();
    m_usage.insert(username, counted);
    return counted.bytes;
}

void ServerContext::addUsage(const QString &username, qint64 bytes) {
    const auto it = m_usage.find(username);
    // Only an existing cache entry is adjusted; without one, the next usage call walks the drive
    // anyway.
    if (it != m_usage.end()) it->bytes += bytes;
}

void ServerContext::forgetUsage(const QString &username) {
    m_usage.remove(username);
}

} // namespace devserver
