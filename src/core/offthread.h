#pragma once

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <type_traits>
#include <utility>

// The one thread work leaves the GUI thread for. One is enough (a load reads, then sorts), and
// what it allocates then stays in one heap of the C library instead of one per thread.
QThreadPool *offThreadPool();

// Work too long for one turn of the event loop runs on offThreadPool(). It must be a pure
// function of the values it holds (nothing shared, no QObject), and its result comes back by
// value to the awaiting coroutine on its own thread, so every piece of state stays there.
// Small work (away false) runs at once, without the hop.
template <typename Work> QCoro::Task<std::invoke_result_t<Work>> offThread(bool away, Work work) {
    if (!away) co_return work();
    // A named future: GCC 12 destroys non-trivial temporaries of a co_await expression twice.
    QFuture<std::invoke_result_t<Work>> result =
        QtConcurrent::run(offThreadPool(), std::move(work));
    co_return co_await result;
}

// Lets go of a large value (a listing of a million entries) on the worker thread: freeing it is
// as long a stall as building it.
template <typename Value> void releaseOffThread(Value value) {
    offThreadPool()->start([held = std::move(value)]() mutable {
        [[maybe_unused]] const Value gone = std::move(held);
    });
}
