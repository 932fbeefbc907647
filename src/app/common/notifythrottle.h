#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <functional>

// Lets a burst of changes reach the screen a few times a second: the first change after a
// quiet spell goes out at once, the ones that follow within the interval become one at its
// end. Getters stay exact at every moment; only the notifications are spaced.
class NotifyThrottle {
public:
    explicit NotifyThrottle(std::function<void()> notify, int intervalMs = 100);

    void changed();

private:
    void fire();

    std::function<void()> m_notify;
    int m_interval;
    QElapsedTimer m_since; // the last notification
    QTimer m_timer;
};
