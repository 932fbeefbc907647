#pragma once

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QObject>

namespace testsupport {

// A point a coroutine waits at until the test opens it; every waiter passes at once.
class Gate : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    QCoro::Task<> passed() { co_await qCoro(this, &Gate::opened); }
    void open() { emit opened(); }

signals:
    void opened();
};

} // namespace testsupport
