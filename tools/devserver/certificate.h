#pragma once

#include <QString>

namespace devserver {

// A self-signed certificate for 127.0.0.1 and localhost, written as PEM files.
class Certificate {
public:
    // Writes cert.pem and key.pem into folder; false when OpenSSL fails.
    static bool generate(const QString &folder);
    static QString certPath(const QString &folder);
    static QString keyPath(const QString &folder);
};

} // namespace devserver
