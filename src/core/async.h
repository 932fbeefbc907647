#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <exception>
#include <functional>

// The text a user sees for a failure: an ApiException's Russian message, else what() as is.
QString errorText(const std::exception &error);

// Starts a coroutine that nobody awaits. What escapes it is reported instead of vanishing:
// by default on the message bar; pass a handler to decide otherwise (an empty one ignores it).
// An operation therefore lets its failures escape and leaves reporting them to spawn.
void spawn(QCoro::Task<> task);
void spawn(QCoro::Task<> task, std::function<void(const QString &failure)> onFailure);
// The task as spawn runs it: what escapes it is shown on the message bar, never thrown. For
// callers that await an operation and report like a screen does.
QCoro::Task<> reported(QCoro::Task<> task);

namespace spawndetail {
template <typename T> QCoro::Task<> discard(QCoro::Task<T> task) {
    co_await std::move(task);
}
} // namespace spawndetail

// A task with a value nobody reads.
template <typename T> void spawn(QCoro::Task<T> task) {
    spawn(spawndetail::discard(std::move(task)));
}
