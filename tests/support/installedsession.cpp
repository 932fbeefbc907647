#include "installedsession.h"

#include "appsession.h"
#include "coro.h"
#include "memoryvault.h"
#include "uploadmanager.h"

namespace testsupport {

InstalledSession::InstalledSession() : m_vault(std::make_shared<MemoryVault>()) {}

InstalledSession::~InstalledSession() {
    tearDown();
}

bool InstalledSession::start() {
    if (!m_dir.isValid()) return false;
    m_session = std::make_unique<AppSession>(prefsPath(), m_vault);
    AppSession::setInstance(m_session.get());
    return true;
}

void InstalledSession::tearDown() {
    if (!m_session) return;
    // Runs left in the queue must not outlive the client and server they use.
    UploadManager::instance()->reset();
    run(m_session->clear());
    if (AppSession::instance() == m_session.get()) AppSession::setInstance(nullptr);
    m_session.reset();
}

} // namespace testsupport
