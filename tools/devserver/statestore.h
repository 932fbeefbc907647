#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace devserver {

// Everything that must outlive a restart, kept in one JSON file written atomically.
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
    };
    struct TrashItem {
        QString id;
        QString username;
        QString name;
        QString path;
        bool dir = false;
        qint64 size = 0;
        QDateTime deletedAt;
    };
    struct Event {
        QDateTime time;
        QString user;
        QString ip;
        QString action;
        QString detail;
    };
    struct PairingCode {
        QString code;
        QString username;
        QDateTime expiresAt;
    };
    struct Settings {
        QString serverName = QStringLiteral("Кируно");
        QString publicUrl;
        qint64 defaultQuota = 10LL << 30;
        qint64 trashDays = 30;
        bool registration = false;
        bool webdav = true;
        bool sharing = true;
    };

    explicit StateStore(QString filePath);

    bool exists() const;
    bool load();
    bool save() const;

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
    QString m_filePath;
};

} // namespace devserver
