#include "installedsession.h"

#include "apiclient.h"
#include "appsession.h"
#include "coro.h"
#include "memoryvault.h"
#include "uploadmanager.h"

#include <QTest>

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
    const std::weak_ptr<ApiClient> client = m_session->api();
    run(m_session->clear());
    // Nor may requests still in flight on the signed-in client (say, the refresh after a
    // sign-in): they end while the server still answers.
    if (!QTest::qWaitFor([&client] { return client.expired(); }, 5000))
        qWarning("the signed-in client is still in use after the session was cleared");
    if (AppSession::instance() == m_session.get()) AppSession::setInstance(nullptr);
    m_session.reset();
}

SignedOutSession::SignedOutSession()
    : m_session(std::make_unique<AppSession>(m_dir.filePath(QStringLiteral("prefs.json")),
                                             std::make_shared<MemoryVault>())) {}

SignedOutSession::~SignedOutSession() {
    restore();
}

void SignedOutSession::install() {
    if (m_installed) return;
    m_previous = AppSession::instance();
    AppSession::setInstance(m_session.get());
    m_installed = true;
}

void SignedOutSession::restore() {
    if (!m_installed) return;
    AppSession::setInstance(m_previous);
    m_installed = false;
}

} // namespace testsupport
