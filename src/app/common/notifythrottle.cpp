/*
 * Spaces calls of the notify callback at least the interval apart.
 */
#include "common/notifythrottle.h"

NotifyThrottle::NotifyThrottle(std::function<void()> notify, int intervalMs)
    : m_notify(std::move(notify)), m_interval(intervalMs) {
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { fire(); });
}

void NotifyThrottle::changed() {
    if (m_timer.isActive()) return;
    if (!m_since.isValid() || m_since.elapsed() >= m_interval) {
        fire();
        return;
    }
    // For example, 30 ms after a notification with a 100 ms interval, the timer waits the
    // remaining 70 ms.
    m_timer.start(int(m_interval - m_since.elapsed()));
}

void NotifyThrottle::fire() {
    m_since.start();
    m_notify();
}
