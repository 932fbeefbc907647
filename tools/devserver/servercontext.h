#pragma once

#include "devserver.h"
#include "drive.h"
#include "statestore.h"
#include "uploadstore.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>

#include <atomic>
#include <mutex>

namespace devserver {

struct Call;

// What every endpoint shares: options, persistent state, uploads, folders on disk.
// Handlers run holding mutex() unless their route says otherwise.
class ServerContext {
public:
    explicit ServerContext(Options options);

    std::mutex &mutex() { return m_mutex; }
    Options &options() { return m_options; }
    StateStore &state() { return m_state; }
    UploadStore &uploads() { return m_uploads; }
    std::atomic<bool> &stopping() { return m_stopping; }

    const QString &dataDir() const { return m_options.dataDir; }
    QString userFolder(const QString &username) const; // drive and trash of one user
    QString userRoot(const QString &username) const;
    QString trashPath(const StateStore::TrashItem &item) const;
    QString cacheDir() const;
    Drive drive(const QString &username) const { return Drive(userRoot(username)); }

    QString baseUrl() const;
    void setBaseUrl(const QString &url);
    QString publicBase() const; // what share links start with
    const QDateTime &startedAt() const { return m_startedAt; }

    // Loads state.json or makes a fresh one with the configured accounts; true when fresh.
    bool open();
    void close(); // leaves the whole state in the snapshot
    // Makes the changes made to state() durable; call before answering.
    void persist();
    void log(const Call &call, const QString &action, const QString &detail = QString());

    StateStore::User &addUser(const QString &username, const QString &password,
                              const QString &displayName, const QString &role, qint64 quota);
    // Kept files move out of the login's folder; false when they could not, and nothing changed.
    bool removeUser(const QString &username, bool keepFiles);
    QString issueToken(const QString &username, const QString &device, const QString &client,
                       const QString &ip);
    QString createPairingCode(const QString &username);
    // Sets the caller from the bearer token; answers 401 itself and gives false otherwise.
    bool authenticate(Call &call);

    QJsonObject userJson(const StateStore::User &user); // counts the drive afresh for "used"
    QJsonObject sessionJson(const StateStore::Session &session, const QString &currentId) const;
    QJsonObject shareJson(const StateStore::Share &share) const;
    QJsonObject trashJson(const StateStore::TrashItem &item) const;
    QJsonObject diskJson() const;
    QDateTime trashExpiry(const StateStore::TrashItem &item) const; // invalid: kept until emptied
    void purgeExpiredTrash();
    void purgeTrashItem(const QString &id);
    // -1: unlimited. fresh: from a count made now, for the answers that refuse.
    qint64 quotaLeft(const QString &username, bool fresh = false);

    // Bytes in a user's drive. Walking the drive on every upload would cost more the fuller
    // it gets, so the figure is kept and adjusted by everything this server writes, deletes,
    // moves, copies and restores (trash lies outside the drive). Files put into the folder
    // from outside are picked up by a fresh count: the first time after start, whenever the
    // kept figure is older than Options::usageRecountMs (and than 100 walks' worth of time,
    // so a huge drive costs at most a percent of the time), before a quota refusal, and
    // whenever an answer shows "used".
    qint64 usage(const QString &username, bool fresh = false);
    void addUsage(const QString &username, qint64 bytes);
    void forgetUsage(const QString &username); // counted afresh when next needed

private:
    struct Usage {
        qint64 bytes = 0;
        QElapsedTimer counted;
        qint64 walkNs = 0;
    };

    Options m_options;
    std::mutex m_mutex;
    StateStore m_state;
    UploadStore m_uploads;
    std::atomic<bool> m_stopping{false};
    QString m_baseUrl;
    QDateTime m_startedAt;
    QHash<QString, Usage> m_usage;
};

} // namespace devserver
