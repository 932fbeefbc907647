#pragma once

#include "tokenvault.h"

#include <QHash>

// Tokens kept for this run only: the tests' vault and the keychain's fallback.
class MemoryVault : public TokenVault {
public:
    QCoro::Task<std::optional<QString>> read(QString server) override;
    QCoro::Task<bool> write(QString server, QString token) override;
    QCoro::Task<> remove(QString server) override;

    // Synchronous forms, for callers that are not coroutines.
    std::optional<QString> value(const QString &server) const;
    void store(const QString &server, const QString &token) { m_tokens.insert(server, token); }
    void erase(const QString &server) { m_tokens.remove(server); }

private:
    QHash<QString, QString> m_tokens;
};
