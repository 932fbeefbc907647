#pragma once

#include "devserver.h"
#include "drive.h"
#include "statestore.h"
#include "uploadstore.h"

#include <QDateTime>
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
    void persist();
    void log(const Call &call, const QString &action, const QString &detail = QString());

    StateStore::User &addUser(const QString &username, const QString &password,
                              const QString &displayName, const QString &role, qint64 quota);
    void removeUser(const QString &username, bool keepFiles);
    QString issueToken(const QString &username, const QString &device, const QString &client,
                       const QString &ip);
    QString createPairingCode(const QString &username);
    // Sets the caller from the bearer token; answers 401 itself and gives false otherwise.
    bool authenticate(Call &call);

    QJsonObject userJson(const StateStore::User &user) const;
    QJsonObject sessionJson(const StateStore::Session &session, const QString &currentId) const;
    QJsonObject shareJson(const StateStore::Share &share) const;
    QJsonObject trashJson(const StateStore::TrashItem &item) const;
    QJsonObject diskJson() const;
    QDateTime trashExpiry(const StateStore::TrashItem &item) const; // invalid: kept until emptied
    void purgeExpiredTrash();
    void purgeTrashItem(const QString &id);
    qint64 quotaLeft(const QString &username) const; // -1: unlimited

private:
    Options m_options;
    std::mutex m_mutex;
    StateStore m_state;
    UploadStore m_uploads;
    std::atomic<bool> m_stopping{false};
    QString m_baseUrl;
    QDateTime m_startedAt;
};

} // namespace devserver
