/*
 * Fake waits that never sleep their duration but record each one. While holding, a wait that holds
 * accepts stays suspended on the gate. Otherwise it ends in the way the Pass mode sets. Counters
 * track waits in flight and waits suspended. The destructor opens the gate before uninstalling, so
 * no held wait is left suspended.
 */
#include "fakewaits.h"

#include <QCoro/QCoroTimer>

using namespace std::chrono_literals;

namespace testsupport {

FakeWaits::~FakeWaits() {
    open();
    uninstall();
}

void FakeWaits::install() {
    Waits::setInstance(this);
    m_installed = true;
}

void FakeWaits::uninstall() {
    // The global is cleared only while it still points here, so a different instance installed
    // later stays in place.
    if (m_installed && Waits::instance() == this) Waits::setInstance(nullptr);
    m_installed = false;
}

QCoro::Task<> FakeWaits::wait(std::chrono::milliseconds duration) {
    const int ms = int(duration.count());
    m_asked.append(ms);
    if (onWait) onWait(ms);
    ++m_inFlight;
    if (m_holding && (!holds || holds(ms))) {
        m_held.append(ms);
        ++m_suspended;
        // A release lets go of the waits that were suspended when it came.
        const int releases = m_releases;
        // Example: a wait suspended when m_releases is 2 leaves once release() raises it to 3,
        // while a wait begun after that sees 3 and stays held. open() ends every loop by clearing
        // m_holding.
        while (m_holding && m_releases == releases)
            co_await m_gate.passed();
        --m_suspended;
    } else if (m_pass == Pass::NextTurn) {
        co_await QCoro::sleepFor(0ms);
    } else if (m_pass == Pass::AfterAMillisecond) {
        co_await QCoro::sleepFor(1ms);
    }
    --m_inFlight;
}

void FakeWaits::release() {
    ++m_releases;
    m_gate.open();
}

void FakeWaits::open() {
    m_holding = false;
    m_gate.open();
}

QList<int> FakeWaits::askedExcept(int ms) const {
    QList<int> out;
    for (int asked : m_asked)
        if (asked != ms) out.append(asked);
    return out;
}

void FakeWaits::forget() {
    m_asked.clear();
    m_held.clear();
}

void FakeWaits::reset() {
    open();
    forget();
    onWait = nullptr;
}

} // namespace testsupport
