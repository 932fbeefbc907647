#pragma once

#include <QEventLoop>
#include <QTimer>
#include <QCoro/QCoroTask>

#include <exception>
#include <optional>

// Runs a coroutine to its end on the event loop, rethrowing its exception.
// QCoro::waitFor hangs when the task throws, hence this runner.
namespace testsupport {

template <typename T> struct Outcome {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    QEventLoop *loop = nullptr;

    void finish() {
        done = true;
        if (loop)
            loop->quit();
    }
};

template <typename T> QCoro::Task<> drive(QCoro::Task<T> task, Outcome<T> *out) {
    try {
        out->value.emplace(co_await std::move(task));
    } catch (...) {
        out->error = std::current_exception();
    }
    out->finish();
}

inline QCoro::Task<> driveVoid(QCoro::Task<> task, Outcome<bool> *out) {
    try {
        co_await std::move(task);
        out->value.emplace(true);
    } catch (...) {
        out->error = std::current_exception();
    }
    out->finish();
}

// Sleeps in the event loop until the driver finishes; fails the process after the limit.
template <typename T> void waitFor(Outcome<T> &out, int limitMs) {
    if (out.done)
        return;
    QEventLoop loop;
    out.loop = &loop;
    QTimer::singleShot(limitMs, &loop, [&loop] { loop.exit(1); });
    const int timedOut = loop.exec();
    out.loop = nullptr;
    if (timedOut && !out.done)
        qFatal("coroutine did not finish within %d ms", limitMs);
}

template <typename T> T run(QCoro::Task<T> task, int limitMs = 60000) {
    Outcome<T> out;
    auto driver = drive(std::move(task), &out);
    waitFor(out, limitMs);
    if (out.error)
        std::rethrow_exception(out.error);
    return std::move(*out.value);
}

inline void run(QCoro::Task<> task, int limitMs = 60000) {
    Outcome<bool> out;
    auto driver = driveVoid(std::move(task), &out);
    waitFor(out, limitMs);
    if (out.error)
        std::rethrow_exception(out.error);
}

} // namespace testsupport
