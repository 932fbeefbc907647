// What GCC 12 gets right and wrong about the temporaries of a co_await expression, for the
// forms this code awaits. A wrong form shows as a count of live objects that is not zero.
#include "coro.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QTest>
#include <QTimer>

#include <coroutine>
#include <utility>

namespace {

// Counts its live copies; a temporary destroyed twice drives the count below zero.
struct Counted {
    static inline int alive = 0;
    int value;
    explicit Counted(int v) : value(v) { ++alive; }
    Counted(const Counted &other) : value(other.value) { ++alive; }
    Counted(Counted &&other) noexcept : value(other.value) { ++alive; }
    Counted &operator=(const Counted &) = default;
    ~Counted() { --alive; }
};

// Resumes its coroutine from the event loop; owns nothing, so it may be a temporary.
struct NextTurn {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
        QTimer::singleShot(1, [handle] { handle.resume(); });
    }
    void await_resume() const noexcept {}
};

// A task that really suspends, as a server call does.
QCoro::Task<int> later(Counted counted, QString text) {
    co_await NextTurn{};
    co_return counted.value + int(text.size());
}

// An awaiter written by hand that owns something with a destructor.
struct OwningAwaiter {
    Counted counted{5};
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
        QTimer::singleShot(1, [handle] { handle.resume(); });
    }
    int await_resume() const { return counted.value; }
};

enum class Form { TemporaryTask, NamedTask, TaskInConditional, TasksInBothBranches, NamedAwaiter };

QCoro::Task<int> awaitIn(Form form) {
    switch (form) {
    case Form::TemporaryTask:
        co_return co_await later(Counted(1), QStringLiteral("ab") + QString::number(7));
    case Form::NamedTask: {
        auto task = later(Counted(1), QStringLiteral("ab"));
        co_return co_await std::move(task);
    }
    case Form::TaskInConditional: {
        const bool ask = Counted::alive >= 0;
        co_return ask ? co_await later(Counted(2), QString()) : 0;
    }
    case Form::TasksInBothBranches: {
        const bool first = Counted::alive < 0;
        co_return first ? co_await later(Counted(6), QString())
                        : co_await later(Counted(7), QString());
    }
    case Form::NamedAwaiter: {
        OwningAwaiter awaiter;
        co_return co_await awaiter;
    }
    }
    co_return -1;
}

} // namespace

class TestCoroutines : public QObject {
    Q_OBJECT

private slots:
    void temporariesDestroyedOnce_data();
    void temporariesDestroyedOnce();
};

// Tasks, with temporary arguments or inside ?:, can be awaited as they are made: nothing is
// destroyed twice, so they need no name. (A temporary awaiter that owns something is
// destroyed twice by GCC 12: such an awaiter is always named.)
void TestCoroutines::temporariesDestroyedOnce_data() {
    QTest::addColumn<int>("form");
    QTest::addColumn<int>("result");
    QTest::newRow("temporary task, temporary arguments") << int(Form::TemporaryTask) << 4;
    QTest::newRow("named task") << int(Form::NamedTask) << 3;
    QTest::newRow("task inside ?:") << int(Form::TaskInConditional) << 2;
    QTest::newRow("tasks in both branches of ?:") << int(Form::TasksInBothBranches) << 7;
    QTest::newRow("named awaiter that owns something") << int(Form::NamedAwaiter) << 5;
}

void TestCoroutines::temporariesDestroyedOnce() {
    QFETCH(int, form);
    QFETCH(int, result);
    Counted::alive = 0;
    QCOMPARE(testsupport::run(awaitIn(Form(form))), result);
    QTRY_COMPARE(Counted::alive, 0);
}

QTEST_GUILESS_MAIN(TestCoroutines)
#include "test_coroutines.moc"
