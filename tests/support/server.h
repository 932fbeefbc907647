#pragma once

#include "devserver.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <optional>

class AppSession;
class ApiClient;

namespace testsupport {

using QueryValues = QList<QPair<QString, QString>>;

// The reference server in-process on 127.0.0.1 with an ephemeral port, its data in a
// temporary folder of its own. Adjust options before start(); -> reaches the server itself.
class Server {
public:
    Server();
    virtual ~Server();
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    devserver::Options options;

    // Adds an account (the defaults "admin" and "demo" then no longer exist) for adjusting.
    devserver::Account &addAccount(const QString &username, const QString &password);
    // Points HOME and XDG_CONFIG_HOME into the temporary folder until tearDown.
    void usePrivateHome();
    QString home() const { return path(QStringLiteral("home")); }

    bool start(); // false when the folder or the server could not be made
    virtual void tearDown();

    devserver::DevServer *get() const { return m_server.get(); }
    devserver::DevServer *operator->() const { return m_server.get(); }

    // A file or folder name inside the temporary folder (the server keeps "server").
    QString path(const QString &name) const { return m_dir.filePath(name); }

    // A client holding a token issued for username, without a sign-in.
    std::shared_ptr<ApiClient> clientFor(const QString &username = QStringLiteral("demo")) const;

    // The user's drive on disk, and files and folders put straight into it.
    QString driveRoot(const QString &username = QStringLiteral("demo")) const;
    void write(const QString &drivePath, const QByteArray &bytes,
               const QString &username = QStringLiteral("demo")) const;
    void makeDir(const QString &drivePath, const QString &username = QStringLiteral("demo")) const;
    // Removes everything from the drive and leaves it empty.
    bool emptyDrive(const QString &username = QStringLiteral("demo")) const;

    // Recorded requests by method (empty: any), exact path and query values they carry.
    QList<devserver::RecordedRequest> requests(const QByteArray &method, const QString &path,
                                               const QueryValues &query = {}) const;
    int count(const QByteArray &method, const QString &path, const QueryValues &query = {}) const;
    // Recorded requests by method (empty: any) whose path starts with prefix.
    QList<devserver::RecordedRequest> requestsUnder(const QByteArray &method,
                                                    const QString &prefix) const;

    // The next `times` requests to method (empty: any) on a path starting with pathPrefix
    // answer status with the server's own failure body ("Сбой на сервере", "internal").
    void failNext(const QByteArray &method, const QString &pathPrefix, int status = 500,
                  int times = 1) const;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<devserver::DevServer> m_server;
    std::optional<QByteArray> m_oldHome;
    std::optional<QByteArray> m_oldConfig;
    bool m_privateHome = false;
};

// Signs session in through the protocol (login, then AppSession::signIn) and answers the
// client it now uses.
std::shared_ptr<ApiClient> signIn(AppSession &session, const QString &baseUrl,
                                  const QString &login = QStringLiteral("demo"),
                                  const QString &password = QStringLiteral("demo"),
                                  const QString &device = QStringLiteral("test"));

} // namespace testsupport
