/*
 * The vault interface over a hash from server to token; the coroutine forms never suspend, and
 * write always reports success.
 */
#include "memoryvault.h"

QCoro::Task<std::optional<QString>> MemoryVault::read(QString server) {
    co_return value(server);
}

QCoro::Task<bool> MemoryVault::write(QString server, QString token) {
    store(server, token);
    co_return true;
}

QCoro::Task<> MemoryVault::remove(QString server) {
    erase(server);
    co_return;
}

// A server that was never stored gives nullopt, which is distinct from a stored empty token.
std::optional<QString> MemoryVault::value(const QString &server) const {
    const auto it = m_tokens.constFind(server);
    if (it == m_tokens.constEnd()) return std::nullopt;
    return *it;
}
