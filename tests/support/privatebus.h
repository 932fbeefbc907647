#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

namespace testsupport {

// A D-Bus session bus of the test's own: a dbus-daemon listening in a folder of the test,
// without service files, so nothing on it is ever started on demand. Starting it makes it
// the session bus of the process; it stops with the object.
class PrivateBus {
public:
    PrivateBus() = default;
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;
    ~PrivateBus() { stop(); }

    // Its address, or empty when the daemon did not come up.
    QByteArray start(const QString &folder);
    void stop();

private:
    QProcess m_daemon;
};

} // namespace testsupport
