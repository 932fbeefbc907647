#pragma once

#include "installedsession.h"
#include "server.h"

#include <QString>

#include <memory>

class AppSession;
class ApiClient;
class MemoryVault;

namespace testsupport {

// The reference server and an installed AppSession (AppSession::setInstance) with an
// in-memory vault, signed in through the real protocol. Adjust options, the account and
// signInAtStart before start(); tearDown (or the destructor) undoes it all in order.
class SignedIn : public Server {
public:
    struct Account {
        QString login = QStringLiteral("demo");
        QString password = QStringLiteral("demo");
        QString device = QStringLiteral("test");
    };

    SignedIn();
    ~SignedIn() override;

    Account account;
    bool signInAtStart = true; // false: the session starts signed out

    bool start();
    void tearDown() override;

    // Signs the account in unless the session already has a client; signOut clears it.
    void signIn();
    void signOut();

    AppSession *session() const { return m_session.get(); }
    const std::shared_ptr<MemoryVault> &vault() const { return m_session.vault(); }
    QString prefsPath() const { return m_session.prefsPath(); }
    // The client of the last sign-in.
    const std::shared_ptr<ApiClient> &client() const { return m_client; }
    // The signed-in user's drive on disk, and files and folders put straight into it.
    QString driveRoot() const { return Server::driveRoot(account.login); }
    void write(const QString &drivePath, const QByteArray &bytes = "x") const {
        Server::write(drivePath, bytes, account.login);
    }
    void makeDir(const QString &drivePath) const { Server::makeDir(drivePath, account.login); }
    bool emptyDrive() const { return Server::emptyDrive(account.login); }

private:
    InstalledSession m_session;
    std::shared_ptr<ApiClient> m_client;
};

} // namespace testsupport
