/*
 * Reads, writes and removes one token per server in the OS credential store through QtKeychain
 * jobs, each built by makeJob and awaited by finish. A MemoryVault runs alongside it: read looks
 * there first, a refused write keeps the token there, and a successful write or any remove clears
 * it, so a token the store would not take still answers reads until the process ends.
 */
#include "keychainvault.h"

#include "logcategories.h"

#include <QCoro/QCoroSignal>
#include <qt6keychain/keychain.h>

#include <memory>

namespace {

// Jobs may report at once (no backend at all): only wait when they have not.
QCoro::Task<> finish(QKeychain::Job *job) {
    bool done = false;
    // The flag is set by a connection made before start, so a job that finishes inside start is
    // not awaited for a finished signal that has already been emitted.
    QObject::connect(job, &QKeychain::Job::finished, job, [&done] { done = true; });
    job->start();
    if (!done) co_await qCoro(job, &QKeychain::Job::finished);
}

template <typename JobT> std::unique_ptr<JobT> makeJob(const QString &service, const QString &key) {
    auto job = std::make_unique<JobT>(service);
    // The unique_ptr owns the job, so error() and textData() can still be read after it has
    // finished.
    job->setAutoDelete(false);
    job->setKey(key);
    return job;
}

} // namespace

KeychainVault::KeychainVault(QString service) : m_service(std::move(service)) {}

QCoro::Task<std::optional<QString>> KeychainVault::read(QString server) {
    // A token kept in memory after a refused write takes precedence over the store.
    if (std::optional<QString> kept = m_fallback.value(server)) co_return kept;
    const auto job = makeJob<QKeychain::ReadPasswordJob>(m_service, server);
    co_await finish(job.get());
    if (job->error() == QKeychain::NoError) co_return job->textData();
    if (job->error() != QKeychain::EntryNotFound)
        qCInfo(lcSession) << "credential store not readable:" << job->errorString();
    co_return std::nullopt;
}

QCoro::Task<bool> KeychainVault::write(QString server, QString token) {
    const auto job = makeJob<QKeychain::WritePasswordJob>(m_service, server);
    job->setTextData(token);
    co_await finish(job.get());
    if (job->error() == QKeychain::NoError) {
        m_fallback.erase(server);
        co_return true;
    }
    qCInfo(lcSession) << "credential store not writable:" << job->errorString();
    m_fallback.store(server, token);
    co_return false;
}

QCoro::Task<> KeychainVault::remove(QString server) {
    m_fallback.erase(server);
    const auto job = makeJob<QKeychain::DeletePasswordJob>(m_service, server);
    co_await finish(job.get());
    // A missing entry counts as removed; any other failure is only logged.
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        qCInfo(lcSession) << "credential store entry not removed:" << job->errorString();
}
