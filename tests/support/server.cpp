/*
 * Runs the reference server in-process for tests and exposes its drives, tokens and recorded
 * requests. Options and accounts are set first, then start(); the other members go through
 * m_server and need that start to have succeeded. tearDown stops the server and puts HOME and
 * XDG_CONFIG_HOME back, and it is harmless to repeat because it clears what it undid.
 */
#include "server.h"

#include "apiclient.h"
#include "appsession.h"
#include "coro.h"
#include "httptransport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace testsupport {

namespace {

// Returns nullopt only when the variable is unset, so a variable set to an empty value is later
// restored as set.
std::optional<QByteArray> environment(const char *name) {
    if (!qEnvironmentVariableIsSet(name)) return std::nullopt;
    return qgetenv(name);
}

// An originally unset variable is removed again rather than left pointing at the private home.
void restore(const char *name, const std::optional<QByteArray> &value) {
    if (value)
        qputenv(name, *value);
    else
        qunsetenv(name);
}

} // namespace

Server::Server() = default;

Server::~Server() {
    // Qualified so that Server's own teardown runs; after SignedIn's destructor has already torn
    // down, this second run finds nothing to undo.
    Server::tearDown();
}

devserver::Account &Server::addAccount(const QString &username, const QString &password) {
    devserver::Account account;
    account.username = username;
    account.password = password;
    options.accounts.append(account);
    // A later append may move the list's storage, so adjust the returned account before adding
    // another.
    return options.accounts.last();
}

void Server::usePrivateHome() {
    if (!m_privateHome) {
        // The originals are saved only on the first call, so a repeated call cannot store the
        // private paths as originals.
        m_oldHome = environment("HOME");
        m_oldConfig = environment("XDG_CONFIG_HOME");
        m_privateHome = true;
    }
    QDir().mkpath(home());
    qputenv("HOME", QFile::encodeName(home()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home() + QStringLiteral("/.config")));
}

bool Server::start() {
    if (!m_dir.isValid()) return false;
    if (options.dataDir.isEmpty()) options.dataDir = path(QStringLiteral("server"));
    m_server = std::make_unique<devserver::DevServer>(options);
    return m_server->start();
}

void Server::tearDown() {
    if (m_server) {
        m_server->stop();
        m_server.reset();
    }
    if (m_privateHome) {
        restore("HOME", m_oldHome);
        restore("XDG_CONFIG_HOME", m_oldConfig);
        m_privateHome = false;
    }
}

std::shared_ptr<ApiClient> Server::clientFor(const QString &username) const {
    return std::make_shared<ApiClient>(m_server->baseUrl(), std::make_shared<HttpTransport>(),
                                       m_server->issueToken(username));
}

QString Server::driveRoot(const QString &username) const {
    return m_server->userRoot(username);
}

void Server::write(const QString &drivePath, const QByteArray &bytes,
                   const QString &username) const {
    // Plain concatenation with no separator added, so drivePath carries its own, as in "/a.txt".
    const QString file = driveRoot(username) + drivePath;
    QDir().mkpath(QFileInfo(file).path());
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(file));
}

void Server::makeDir(const QString &drivePath, const QString &username) const {
    if (!QDir().mkpath(driveRoot(username) + drivePath))
        qFatal("cannot make %s", qPrintable(drivePath));
}

bool Server::emptyDrive(const QString &username) const {
    QDir drive(driveRoot(username));
    // removeRecursively also deletes the root folder itself, which mkpath then recreates.
    return drive.removeRecursively() && drive.mkpath(QStringLiteral("."));
}

QList<devserver::RecordedRequest> Server::requests(const QByteArray &method, const QString &path,
                                                   const QueryValues &query) const {
    QList<devserver::RecordedRequest> out;
    for (const devserver::RecordedRequest &r : m_server->requests()) {
        if ((!method.isEmpty() && r.method != method) || r.path != path) continue;
        bool matches = true;
        // Every pair must match, so an empty query keeps every request; the query {("path","/a")}
        // keeps a request carrying path=/a and drops one carrying path=/b.
        for (const auto &[key, value] : query)
            matches = matches && r.queryValue(key) == value;
        if (matches) out.append(r);
    }
    return out;
}

int Server::count(const QByteArray &method, const QString &path, const QueryValues &query) const {
    return int(requests(method, path, query).size());
}

QList<devserver::RecordedRequest> Server::requestsUnder(const QByteArray &method,
                                                        const QString &prefix) const {
    QList<devserver::RecordedRequest> out;
    for (const devserver::RecordedRequest &r : m_server->requests())
        if ((method.isEmpty() || r.method == method) && r.path.startsWith(prefix)) out.append(r);
    return out;
}

void Server::failNext(const QByteArray &method, const QString &pathPrefix, int status,
                      int times) const {
    devserver::Fault fault;
    fault.method = method;
    fault.pathPrefix = pathPrefix;
    fault.times = times;
    fault.status = status;
    fault.body = R"({"error":"Сбой на сервере","code":"internal"})";
    m_server->addFault(fault);
}

std::shared_ptr<ApiClient> signIn(AppSession &session, const QString &baseUrl, const QString &login,
                                  const QString &password, const QString &device) {
    // The login and then the session's sign-in each run to completion here, one after the other.
    auto client = std::make_shared<ApiClient>(baseUrl, std::make_shared<HttpTransport>());
    const LoginResult result = run(client->login(login, password, device));
    run(session.signIn(client, result));
    return client;
}

} // namespace testsupport
