#pragma once

// A loopback TCP port nothing listens on. The socket stays bound, never listening, for the
// object's lifetime, so the system cannot hand the port out as the source port of our own
// connection (which would then connect to itself), and a connection to it is refused.

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace testsupport {

class UnusedPort {
public:
    UnusedPort() {
#ifdef _WIN32
        WSADATA wsa;
        WSAStartup(MAKEWORD(2, 2), &wsa);
#endif
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&addr), &len);
        m_port = ntohs(addr.sin_port);
    }
    ~UnusedPort() {
#ifdef _WIN32
        ::closesocket(m_fd);
        WSACleanup();
#else
        ::close(m_fd);
#endif
    }
    UnusedPort(const UnusedPort &) = delete;
    UnusedPort &operator=(const UnusedPort &) = delete;

    int port() const {
        return m_port;
    }

private:
#ifdef _WIN32
    SOCKET m_fd = INVALID_SOCKET;
#else
    int m_fd = -1;
#endif
    int m_port = 0;
};

} // namespace testsupport
