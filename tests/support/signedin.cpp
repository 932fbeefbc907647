/*
 * Adds an installed app session to the test server. start brings up the server, then the session,
 * then signs in if signInAtStart is set; tearDown drops the client, the session and the server in
 * reverse order. signIn does nothing while the session already has a client.
 */
#include "signedin.h"

#include "apiclient.h"
#include "appsession.h"
#include "coro.h"

namespace testsupport {

SignedIn::SignedIn() = default;

SignedIn::~SignedIn() {
    SignedIn::tearDown();
}

bool SignedIn::start() {
    if (!Server::start() || !m_session.start()) return false;
    if (signInAtStart) signIn();
    return true;
}

void SignedIn::tearDown() {
    m_client.reset();
    m_session.tearDown();
    Server::tearDown();
}

void SignedIn::signIn() {
    if (m_session->api()) return;
    m_client = testsupport::signIn(*m_session.get(), get()->baseUrl(), account.login,
                                   account.password, account.device);
}

void SignedIn::signOut() {
    if (m_session.get() && m_session->api()) run(m_session->clear());
}

} // namespace testsupport
