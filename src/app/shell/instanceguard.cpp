#include "shell/instanceguard.h"

#include "logcategories.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

namespace {

const QByteArray kForward = QByteArrayLiteral("forward\n");
constexpr int kConnectMs = 3000;
constexpr int kWriteMs = 3000;
// Starts one after another wait this long for the one deciding before them; a start whose
// lock holder died finds the lock stale at once.
constexpr int kLockMs = 10000;

} // namespace

InstanceGuard::InstanceGuard(QString serverName, QObject *parent)
    : QObject(parent), m_name(std::move(serverName)) {}

InstanceGuard::~InstanceGuard() = default;

QString InstanceGuard::lockPath() const {
    if (QFileInfo(m_name).isAbsolute()) return m_name + QStringLiteral(".lock");
    return QDir::temp().filePath(m_name + QStringLiteral(".lock"));
}

bool InstanceGuard::claim(const std::function<void()> &beforeHandOver) {
    if (m_server) return true;
    // Without the lock two starts at the same moment could both find nobody listening and the
    // second would remove the first one's socket.
    QLockFile lock(lockPath());
    if (!lock.tryLock(kLockMs)) qCWarning(lcPlatform) << "instance lock not taken:" << lock.error();
    if (handOver(beforeHandOver)) return false;
    listen();
    return true;
}

bool InstanceGuard::handOver(const std::function<void()> &beforeHandOver) {
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(kConnectMs)) return false;
    if (beforeHandOver) beforeHandOver();
    socket.write(kForward);
    if (!socket.waitForBytesWritten(kWriteMs))
        qCWarning(lcPlatform) << "the running instance was not told:" << socket.errorString();
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(kWriteMs);
    return true;
}

void InstanceGuard::listen() {
    // Nobody answered: a socket file still there was left by a run that ended without
    // cleaning up.
    QLocalServer::removeServer(m_name);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &InstanceGuard::accept);
    if (!m_server->listen(m_name))
        qCWarning(lcPlatform) << "later starts will not find this one:" << m_server->errorString();
}

void InstanceGuard::accept() {
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        auto read = [this, socket] {
            if (!socket->canReadLine()) return;
            const QByteArray line = socket->readLine(64);
            socket->disconnectFromServer();
            if (line == kForward) emit activationRequested();
        };
        connect(socket, &QLocalSocket::readyRead, this, read);
        read();
    }
}
