#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>

namespace devserver {

// Everything that must outlive a restart: a JSON snapshot written atomically, and a journal
// beside it that gets one line per change, so a change costs what it changed rather than
// the whole state.
class StateStore {
public:
    struct User {
        QString id;
        QString username;
        QString displayName;
        QString role = "user";
        qint64 quota = 0;
        bool disabled = false;
        QByteArray salt;
        QByteArray hash;
        QDateTime createdAt;
        QDateTime lastLogin;

        bool operator==(const User &) const = default;
    };
    struct Session {
        QString id;
        QByteArray tokenHash;
        QString username;
        QString device;
        QString client;
        QString ip;
        QDateTime createdAt;
        QDateTime lastSeen;

        bool operator==(const Session &) const = default;
    };
    struct Share {
        QString id;
        QString username;
        QString path;
        QString name;
        bool dir = false;
        QByteArray salt; // empty: no password
        QByteArray hash;
        QDateTime expiresAt; // invalid: never
        QDateTime createdAt;
        qint64 downloads = 0;

        bool operator==(const Share &) const = default;
    };
    struct TrashItem {
        QString id;
        QString username;
        QString name;
        QString path;
        bool dir = false;
        qint64 size = 0;
        QDateTime deletedAt;

        bool operator==(const TrashItem &) const = default;
    };
    struct Event {
        QDateTime time;
        QString user;
        QString ip;
        QString action;
        QString detail;

        bool operator==(const Event &) const = default;
    };
    struct PairingCode {
        QString code;
        QString username;
        QDateTime expiresAt;

        bool operator==(const PairingCode &) const = default;
    };
    struct Settings {
        QString serverName = QStringLiteral("Кируно");
        QString publicUrl;
        qint64 defaultQuota = 10LL << 30;
        qint64 trashDays = 30;
        bool registration = false;
        bool webdav = true;
        bool sharing = true;

        bool operator==(const Settings &) const = default;
    };

    explicit StateStore(QString filePath);
    ~StateStore();
    StateStore(const StateStore &) = delete;
    StateStore &operator=(const StateStore &) = delete;

    bool exists() const;
    // Reads the snapshot and replays the journal records written after it; a torn or unreadable
    // record ends the replay. False when there is no readable snapshot.
    bool load();
    // Makes what changed since the last write durable as one journal record, and folds the
    // journal into a fresh snapshot once it has grown past the snapshot's size.
    bool commit();
    // Writes the whole state as a fresh snapshot and empties the journal.
    bool fold();
    // Forgets everything in memory, as before the first load; the files stay until written.
    void clear();

    QList<User> users;
    QList<Session> sessions;
    QList<Share> shares;
    QList<TrashItem> trash;
    QList<Event> events; // oldest first
    QList<PairingCode> pairingCodes;
    Settings settings;

    User *user(const QString &username);
    const User *user(const QString &username) const;
    User *userById(const QString &id);
    Session *sessionByToken(const QByteArray &tokenHash);
    void addEvent(const QString &user, const QString &ip, const QString &action,
                  const QString &detail);

    static QJsonObject settingsJson(const Settings &settings);

private:
    // The state as the files hold it. Lists are shallow copies: one the handlers have not
    // written to since still shares its data and needs no comparison.
    struct Saved {
        QList<User> users;
        QList<Session> sessions;
        QList<Share> shares;
        QList<TrashItem> trash;
        QList<PairingCode> pairingCodes;
        Settings settings;
        qsizetype eventCount = 0;
        Event lastEvent;
    };

    QJsonObject changes() const;
    void apply(const QJsonObject &record);
    void markSaved();
    bool append(const QByteArray &line);

    QString m_filePath;
    QString m_journalPath;
    std::unique_ptr<QFile> m_journal; // open for appending once written to
    QString m_journalId;              // names the snapshot the journal's records follow
    qint64 m_journalBytes = 0;        // the records that belong to the snapshot
    qint64 m_snapshotBytes = 0;
    qsizetype m_eventsAdded = 0; // by addEvent since the last write
    Saved m_saved;
};

} // namespace devserver
