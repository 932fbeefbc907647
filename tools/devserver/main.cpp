/*
 * Starts the development server from command-line flags and keeps it running until the process is
 * asked to stop. Flags are parsed and checked first, and any bad value ends the process with exit
 * code 2. An Options value is then filled in, the server is started, and its address, data folder,
 * accounts and a pairing code are printed. The main thread then blocks until a stop request
 * arrives, calls stop on the server and returns 0; on Windows the console handler thread is held
 * until that stop has finished.
 */
#include "devserver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>

#include <csignal>
#include <cstdio>

#ifdef _WIN32
#include <atomic>
#include <semaphore>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <pthread.h>
#endif

using devserver::Account;
using devserver::DevServer;
using devserver::Options;

#ifdef _WIN32
namespace {
// Windows has no signal masks: the console's Ctrl+C, Ctrl+Break and close events arrive on a
// thread of their own, which wakes main (once). The handler then waits for main to have
// stopped the server, since returning from a close event ends the process.
std::binary_semaphore g_stopRequested{0};
std::binary_semaphore g_stopped{0};

// Only the first console event wakes main; each call then waits on g_stopped, which main releases
// after server.stop() has returned.
BOOL WINAPI onConsoleEvent(DWORD) {
    static std::atomic_flag signalled;
    if (!signalled.test_and_set()) g_stopRequested.release();
    g_stopped.acquire();
    return TRUE;
}
} // namespace
#endif

int main(int argc, char *argv[]) {
#ifdef _WIN32
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
#else
    // Block the stop signals before any server thread exists, then wait for them here.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Threads created after this call inherit the mask, so SIGINT and SIGTERM stay pending for
    // sigwait below instead of interrupting a server thread.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // A write to a socket the peer has closed then fails with an error instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);
#endif

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("kiruno-devserver");

    QCommandLineParser parser;
    parser.setApplicationDescription("Kiruno reference server for tests and the demo.");
    parser.addHelpOption();
    const QCommandLineOption listen("listen", "Address to listen on.", "host:port",
                                    "127.0.0.1:8080");
    const QCommandLineOption data("data", "Data folder (created when missing).", "dir");
    const QCommandLineOption demo("demo", "Seed a demo drive into a new data folder.");
    const QCommandLineOption setup("setup", "Report the server as waiting for setup.");
    // The default of 8 << 20 is 8388608 bytes, that is 8 MiB.
    const QCommandLineOption chunk("chunk-size", "Upload chunk size asked of clients.", "bytes",
                                   QString::number(8 << 20));
    const QCommandLineOption adminUser("admin-user", "Administrator login.", "login", "admin");
    const QCommandLineOption adminPassword("admin-password", "Administrator password.", "password",
                                           "admin");
    const QCommandLineOption demoUser("demo-user", "Demo user login.", "login", "demo");
    const QCommandLineOption demoPassword("demo-password", "Demo user password.", "password",
                                          "demo");
    const QCommandLineOption tls("tls", "Serve https with a generated self-signed certificate.");
    parser.addOptions(
        {listen, data, demo, setup, chunk, adminUser, adminPassword, demoUser, demoPassword, tls});
    parser.process(app);

    if (!parser.isSet(data)) {
        std::fprintf(stderr, "kiruno-devserver: --data DIR is required\n");
        return 2;
    }
    const QString address = parser.value(listen);
    // The last colon splits host from port, so a bracketed IPv6 host keeps its inner colons; colon
    // <= 0 also rejects an empty host.
    const int colon = address.lastIndexOf(':');
    bool portOk = false;
    const int port = address.mid(colon + 1).toInt(&portOk);
    if (colon <= 0 || !portOk || port < 0 || port > 65535) {
        std::fprintf(stderr, "kiruno-devserver: --listen wants host:port\n");
        return 2;
    }
    QString host = address.left(colon);
    // The brackets are only URL syntax, so they are stripped before the host reaches Options.
    if (host.startsWith('[') && host.endsWith(']')) host = host.mid(1, host.size() - 2);
    bool chunkOk = false;
    const qint64 chunkSize = parser.value(chunk).toLongLong(&chunkOk);
    if (!chunkOk || chunkSize <= 0) {
        std::fprintf(stderr, "kiruno-devserver: --chunk-size wants a positive byte count\n");
        return 2;
    }

    Options options;
    options.host = host;
    options.port = port;
    options.dataDir = QDir(parser.value(data)).absolutePath();
    options.demo = parser.isSet(demo);
    options.setup = parser.isSet(setup);
    options.chunkSize = chunkSize;
    options.tls = parser.isSet(tls);
    options.recordRequests = false;
    // The administrator's quota of 0 makes quotaLeft answer -1, and the demo user gets 10 << 30
    // bytes, which is 10 GiB.
    options.accounts = {Account{parser.value(adminUser), parser.value(adminPassword),
                                "Администратор", "admin", 0, false},
                        Account{parser.value(demoUser), parser.value(demoPassword), "Демо", "user",
                                10LL << 30, false}};

    DevServer server(options);
    if (!server.start()) {
        std::fprintf(stderr, "kiruno-devserver: cannot listen on %s\n", qPrintable(address));
        return 1;
    }
    const auto line = [](const QString &text) {
        std::printf("%s\n", text.toLocal8Bit().constData());
    };
    line("kiruno-devserver listening on " + server.baseUrl());
    line("data folder: " + options.dataDir);
    if (options.tls) line("certificate: " + server.certificatePath());
    line("accounts (passwords as set by the flags; the defaults equal the login):");
    // A password is echoed only when it is the default; a password given by flag is never printed.
    line("  administrator: " + parser.value(adminUser) +
         (parser.isSet(adminPassword) ? QString() : " / " + parser.value(adminPassword)));
    line("  user:          " + parser.value(demoUser) +
         (parser.isSet(demoPassword) ? QString() : " / " + parser.value(demoPassword)));
    line("pairing code for " + parser.value(demoUser) + ": " +
         server.createPairingCode(parser.value(demoUser)));
    std::fflush(stdout);

#ifdef _WIN32
    g_stopRequested.acquire();
#else
    int received = 0;
    // Returns once SIGINT or SIGTERM is pending; which one arrived is not examined.
    sigwait(&stopSignals, &received);
#endif
    line("stopping");
    server.stop();
#ifdef _WIN32
    // Output is flushed before the release because the console handler returns right after it, and
    // returning from a close event ends the process.
    std::fflush(stdout);
    g_stopped.release();
#endif
    return 0;
}
