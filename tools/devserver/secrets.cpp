/*
 * Produces random ids, pairing codes and salts from OpenSSL's generator, and derives password and
 * token hashes. Passwords are stretched with PBKDF2-HMAC-SHA256 and checked with a constant-time
 * compare, while tokens get a single SHA-256.
 */
#include "secrets.h"

#include <QCryptographicHash>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace devserver {

namespace {

QByteArray randomBytes(int n) {
    QByteArray out(n, '\0');
    // A generator failure aborts the process through qFatal rather than returning predictable
    // bytes.
    if (RAND_bytes(reinterpret_cast<unsigned char *>(out.data()), n) != 1)
        qFatal("no random bytes");
    return out;
}

} // namespace

QString Secrets::randomId(int bytes) {
    // The output is base64url without padding: 9 bytes give 12 characters, 12 give 16, and 32 give
    // 43.
    return QString::fromLatin1(randomBytes(bytes).toBase64(QByteArray::Base64UrlEncoding |
                                                           QByteArray::OmitTrailingEquals));
}

QString Secrets::pairingCode() {
    // No 0/O or 1/I: people read these off a screen.
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    const QByteArray raw = randomBytes(8);
    QString code;
    for (char c : raw)
        code += QLatin1Char(alphabet[static_cast<unsigned char>(c) % 32]);
    return code;
}

QByteArray Secrets::salt() {
    return randomBytes(16);
}

QByteArray Secrets::hashPassword(const QString &password, const QByteArray &salt) {
    const QByteArray pw = password.toUtf8();
    QByteArray out(32, '\0');
    // 20000 iterations of HMAC-SHA256 produce a 32-byte key from the UTF-8 password and the salt.
    PKCS5_PBKDF2_HMAC(pw.constData(), static_cast<int>(pw.size()),
                      reinterpret_cast<const unsigned char *>(salt.constData()),
                      static_cast<int>(salt.size()), 20000, EVP_sha256(), 32,
                      reinterpret_cast<unsigned char *>(out.data()));
    return out;
}

bool Secrets::checkPassword(const QString &password, const QByteArray &salt,
                            const QByteArray &hash) {
    const QByteArray computed = hashPassword(password, salt);
    // The length check comes first because CRYPTO_memcmp reads hash.size() bytes of both buffers,
    // and its running time does not depend on where they differ.
    return computed.size() == hash.size() &&
           CRYPTO_memcmp(computed.constData(), hash.constData(), hash.size()) == 0;
}

QByteArray Secrets::hashToken(const QString &token) {
    return QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256);
}

QString Secrets::passwordError(const QJsonValue &password) {
    // Characters as the user counts them, not UTF-16 units.
    if (!password.isString() || password.toString().toUcs4().size() < 6)
        return QStringLiteral("Пароль должен быть не короче 6 символов");
    return {};
}

} // namespace devserver
