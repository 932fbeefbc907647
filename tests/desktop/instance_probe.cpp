// A program that takes the one-instance guard for the socket named by its argument, the way
// the real program does, and says on standard output what became of it: "first", then
// "forward" for every later start that handed over; or "handed over". The first ends when
// its standard input closes.
#include "shell/instanceguard.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    if (argc != 2) return 2;
    InstanceGuard guard(QString::fromLocal8Bit(argv[1]));
    if (!guard.claim()) {
        std::puts("handed over");
        return 0;
    }
    std::puts("first");
    std::fflush(stdout);
    QObject::connect(&guard, &InstanceGuard::activationRequested, &app, [] {
        std::puts("forward");
        std::fflush(stdout);
    });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[64];
        if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) app.quit();
    });
    return app.exec();
}
