#pragma once

#include "gate.h"
#include "waits.h"

#include <QList>

#include <chrono>
#include <functional>

namespace testsupport {

// Waits that never sleep their duration: each records what was asked for and, while held,
// the chosen ones stay suspended until the test lets them go.
class FakeWaits : public Waits {
public:
    // How a wait that is not held ends.
    enum class Pass {
        AtOnce,            // without suspending
        NextTurn,          // on the next turn of the event loop
        AfterAMillisecond, // after a 1 ms timer
    };

    explicit FakeWaits(Pass pass = Pass::NextTurn) : m_pass(pass) {}
    ~FakeWaits() override;

    // Installs these as Waits::instance() until uninstall() or destruction.
    void install();
    void uninstall();

    QCoro::Task<> wait(std::chrono::milliseconds duration) override;

    // Which durations hold() keeps; every one when unset.
    std::function<bool(int ms)> holds;
    // Told every duration as it is asked, before the wait begins.
    std::function<void(int ms)> onWait;

    // From now on the chosen waits stay suspended.
    void hold() { m_holding = true; }
    // Lets the waits suspended now go; later ones are held again.
    void release();
    // Stops holding and lets every suspended wait go.
    void open();

    QList<int> asked() const { return m_asked; }        // every duration, in order, in ms
    QList<int> askedExcept(int ms) const;               // the same without one duration
    QList<int> heldDurations() const { return m_held; } // those that were held
    int held() const { return m_suspended; }            // suspended now
    int inFlight() const { return m_inFlight; }         // begun and not yet over
    // Forgets what was asked; reset() also stops holding and drops onWait.
    void forget();
    void reset();

private:
    Pass m_pass;
    Gate m_gate;
    bool m_holding = false;
    bool m_installed = false;
    int m_releases = 0;
    int m_suspended = 0;
    int m_inFlight = 0;
    QList<int> m_asked;
    QList<int> m_held;
};

} // namespace testsupport
