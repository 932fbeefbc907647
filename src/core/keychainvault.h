#pragma once

#include "memoryvault.h"
#include "tokenvault.h"

// Tokens in the OS credential store (Credential Manager, Secret Service, KWallet) through
// QtKeychain, one entry per server address. When the store refuses a token it is kept in
// memory for this run only, so the next start asks to connect again.
class KeychainVault : public TokenVault {
public:
    explicit KeychainVault(QString service = QStringLiteral("Kiruno"));

    QCoro::Task<std::optional<QString>> read(QString server) override;
    QCoro::Task<bool> write(QString server, QString token) override;
    QCoro::Task<> remove(QString server) override;

private:
    QString m_service;
    MemoryVault m_fallback;
};
