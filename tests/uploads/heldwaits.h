#pragma once

#include "waits.h"

#include <QCoro/QCoroSignal>
#include <QObject>

#include <chrono>

class Gate : public QObject {
    Q_OBJECT
signals:
    void opened();
};

// Answers short waits at once and, while holding, keeps the retry pauses going until opened,
// so a task stays in its pause for as long as a test or a picture needs it.
class HeldWaits : public Waits {
public:
    QCoro::Task<> wait(std::chrono::milliseconds duration) override {
        using namespace std::chrono_literals;
        if (duration < 1s || !m_holding) co_return;
        ++m_held;
        co_await qCoro(&m_gate, &Gate::opened);
        --m_held;
    }
    void hold() { m_holding = true; }
    void open() {
        m_holding = false;
        emit m_gate.opened();
    }
    int held() const { return m_held; }

private:
    Gate m_gate;
    bool m_holding = false;
    int m_held = 0;
};
