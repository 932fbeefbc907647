#pragma once

#include <QCoro/QCoroTask>

#include <chrono>

// The one place every fixed wait goes through (retry pauses, throttles, debounces), so a
// test can answer at once while still seeing which durations were asked for.
class Waits {
public:
    virtual ~Waits() = default;
    virtual QCoro::Task<> wait(std::chrono::milliseconds duration);

    // The installed waits; the default sleeps on a timer.
    static Waits *instance();
    static void setInstance(Waits *waits); // nullptr restores the default
};
