#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>

namespace devserver {

// Random ids and one-way hashes for passwords and tokens.
class Secrets {
public:
    static QString randomId(int bytes = 12); // url-safe text
    static QString pairingCode();            // short, easy to type
    static QByteArray salt();
    static QByteArray hashPassword(const QString &password, const QByteArray &salt);
    static bool checkPassword(const QString &password, const QByteArray &salt,
                              const QByteArray &hash);
    static QByteArray hashToken(const QString &token);
    // A password set through the API: a text of at least six characters. Gives the refusal's
    // text, or "" when it is fine (the seeded accounts do not pass through here).
    static QString passwordError(const QJsonValue &password);
};

} // namespace devserver
