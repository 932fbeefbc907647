#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

class AppSession;
class MemoryVault;

namespace testsupport {

// An AppSession with an in-memory vault and preferences in a temporary folder, installed as
// AppSession::instance() by start(), nobody signed in. tearDown (or the destructor) stops the
// upload queue, clears the session and uninstalls it.
class InstalledSession {
public:
    InstalledSession();
    ~InstalledSession();
    InstalledSession(const InstalledSession &) = delete;
    InstalledSession &operator=(const InstalledSession &) = delete;

    bool start();
    void tearDown();

    AppSession *get() const { return m_session.get(); }
    AppSession *operator->() const { return m_session.get(); }
    const std::shared_ptr<MemoryVault> &vault() const { return m_vault; }
    QString prefsPath() const { return m_dir.filePath(QStringLiteral("prefs.json")); }

private:
    QTemporaryDir m_dir;
    std::shared_ptr<MemoryVault> m_vault;
    std::unique_ptr<AppSession> m_session;
};

// A second session, nobody signed in, that stands in for the installed one between install()
// and restore() (or its end): what a screen does when nobody is signed in.
class SignedOutSession {
public:
    SignedOutSession();
    ~SignedOutSession();
    SignedOutSession(const SignedOutSession &) = delete;
    SignedOutSession &operator=(const SignedOutSession &) = delete;

    void install();
    void restore();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<AppSession> m_session;
    AppSession *m_previous = nullptr;
    bool m_installed = false;
};

} // namespace testsupport
