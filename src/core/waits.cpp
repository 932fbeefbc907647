/*
 * Sends every fixed wait to the installed Waits object, or else to a static default that sleeps on
 * a timer.
 */
#include "waits.h"

#include <QCoro/QCoroTimer>

namespace {
Waits *g_installed = nullptr;
} // namespace

QCoro::Task<> Waits::wait(std::chrono::milliseconds duration) {
    co_await QCoro::sleepFor(duration);
}

Waits *Waits::instance() {
    static Waits defaults;
    return g_installed ? g_installed : &defaults;
}

void Waits::setInstance(Waits *waits) {
    g_installed = waits;
}
