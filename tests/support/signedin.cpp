#include "signedin.h"

#include "apiclient.h"
#include "appsession.h"
#include "coro.h"
#include "memoryvault.h"
#include "uploadmanager.h"

namespace testsupport {

SignedIn::SignedIn() : m_vault(std::make_shared<MemoryVault>()) {}

SignedIn::~SignedIn() {
    SignedIn::tearDown();
}

bool SignedIn::start() {
    if (!Server::start()) return false;
    m_session = std::make_unique<AppSession>(path(QStringLiteral("prefs.json")), m_vault);
    AppSession::setInstance(m_session.get());
    if (signInAtStart) signIn();
    return true;
}

void SignedIn::tearDown() {
    if (m_session) {
        // Runs left in the queue must not outlive the client and server they use.
        UploadManager::instance()->reset();
        run(m_session->clear());
        if (AppSession::instance() == m_session.get()) AppSession::setInstance(nullptr);
        m_session.reset();
    }
    m_client.reset();
    Server::tearDown();
}

void SignedIn::signIn() {
    if (m_session->api()) return;
    m_client = testsupport::signIn(*m_session, get()->baseUrl(), account.login, account.password,
                                   account.device);
}

void SignedIn::signOut() {
    if (m_session && m_session->api()) run(m_session->clear());
}

} // namespace testsupport
