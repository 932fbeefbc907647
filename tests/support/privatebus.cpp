/*
 * Writes a bus configuration into folder, then starts dbus-daemon with that configuration,
 * printing its address on standard output. The first line the daemon prints is taken as the
 * address and set as the process's session bus. Failure to write the file, to start the daemon, or
 * to print a line yields an empty address.
 */
#include "privatebus.h"

#include <QDir>
#include <QFile>

namespace testsupport {

QByteArray PrivateBus::start(const QString &folder) {
    const QString config = QDir(folder).filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) return {};
    file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
               "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>session</type><listen>unix:dir=" +
               QFile::encodeName(folder) +
               "</listen><auth>EXTERNAL</auth>"
               "<policy context=\"default\">"
               "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
               "<allow eavesdrop=\"true\"/><allow own=\"*\"/>"
               "</policy></busconfig>\n");
    file.close();
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                    QStringLiteral("--config-file=") + config});
    if (!m_daemon.waitForStarted()) return {};
    // readLine needs a whole line, so output is awaited in steps of up to 10 s each until one
    // arrives.
    while (!m_daemon.canReadLine())
        if (!m_daemon.waitForReadyRead(10000)) return {};
    const QByteArray address = m_daemon.readLine().trimmed();
    // Set in the environment, so D-Bus connections the process opens afterwards reach this bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    return address;
}

void PrivateBus::stop() {
    // A daemon never started, or already ended, is left alone, so the destructor may call this
    // after an explicit stop.
    if (m_daemon.state() == QProcess::NotRunning) return;
    m_daemon.terminate();
    m_daemon.waitForFinished();
}

} // namespace testsupport
