#pragma once

#include "apiclient.h"
#include "preferencesstore.h"
#include "records.h"
#include "tokenvault.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The process-wide session: which server, which token, who is signed in.
class AppSession : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
    Q_PROPERTY(QString serverUrl READ serverUrl NOTIFY changed)
    Q_PROPERTY(QString displayName READ displayName NOTIFY changed)
    Q_PROPERTY(bool isAdmin READ isAdmin NOTIFY changed)

public:
    // prefsPath: the preferences file (opened on first need); vault: where the token rests.
    AppSession(QString prefsPath, std::shared_ptr<TokenVault> vault, QObject *parent = nullptr);
    ~AppSession() override;

    // The installed session; main installs the real one, tests their own.
    static AppSession *instance();
    static void setInstance(AppSession *session);

    const std::shared_ptr<ApiClient> &api() const { return m_api; }
    const std::optional<User> &user() const { return m_user; }
    const std::optional<DiskInfo> &disk() const { return m_disk; }
    const std::optional<ServerInfo> &info() const { return m_info; }
    bool loading() const { return m_loading; }
    bool signedIn() const { return m_api && m_user; }
    QString serverUrl() const { return m_api ? m_api->baseUrl() : QString(); }
    QString displayName() const { return m_user ? m_user->displayName : QString(); }
    bool isAdmin() const { return m_user && m_user->isAdmin(); }

    QCoro::Task<> load();
    QCoro::Task<> refresh(); // throws the failure of me()
    QCoro::Task<> signIn(std::shared_ptr<ApiClient> client, LoginResult result);
    QCoro::Task<> logout();
    QCoro::Task<> clear();
    void expired();

    // The preferences file; none until load or sign-in opened it.
    PreferencesStore *prefs() { return m_prefs.get(); }
    QString lastServer() const;

    // The installed session's client, or none (nobody signed in, or no session installed).
    static std::shared_ptr<ApiClient> currentApi();
    // The installed session's preferences, or none without a session.
    static PreferencesStore *preferences();

    // Fire-and-forget forms for QML and the root.
    Q_INVOKABLE void startLoad();
    Q_INVOKABLE void startRefresh(); // failures ignored
    Q_INVOKABLE void startLogout();

signals:
    void changed();

private:
    PreferencesStore &openPrefs();
    // The upload queue is kept on disk for the signed-in server and user, and goes on.
    void keepUploadQueue();
    std::optional<User> storedUser() const;
    std::function<void()> unauthorizedHook();

    QString m_prefsPath;
    std::shared_ptr<TokenVault> m_vault;
    std::unique_ptr<PreferencesStore> m_prefs;
    std::shared_ptr<ApiClient> m_api;
    std::optional<User> m_user;
    std::optional<DiskInfo> m_disk;
    std::optional<ServerInfo> m_info;
    bool m_loading = true;
    bool m_vaultWarned = false;
};
