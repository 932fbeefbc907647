/*
 * Turns reports from C++ into signals that the QML bar shows: plain and error bars with their
 * durations, and action bars whose callback is kept under an id so that only the latest bar's
 * button can run it. The free functions route through the single instance; report folds a batch
 * outcome into one bar.
 */
#include "messenger.h"

#include "async.h"
#include "batchresult.h"

#include <QMetaObject>

Messenger *Messenger::instance() {
    // Lives until the process ends; QML holds it as a singleton.
    static Messenger *const messenger = new Messenger;
    return messenger;
}

void Messenger::showSnack(const QString &text, bool error) {
    emit snack(text, error, error ? kErrorMs : kSnackMs);
}

void Messenger::showAction(const QString &text, const QString &actionLabel,
                           std::function<void()> action, int durationMs) {
    // Each action bar gets a fresh id, so a press on an older bar no longer matches m_actionId and
    // is ignored.
    m_actionId = m_nextActionId++;
    m_action = std::move(action);
    emit actionSnack(text, actionLabel, m_actionId, durationMs);
}

void Messenger::triggerAction(int actionId) {
    if (actionId != m_actionId || !m_action) return;
    // The action is cleared before it is queued, so a second press on the same bar does nothing.
    std::function<void()> action = std::move(m_action);
    m_action = nullptr;
    m_actionId = 0;
    // Not inside the QML click handler that reported it.
    QMetaObject::invokeMethod(this, std::move(action), Qt::QueuedConnection);
}

void Messenger::showError(const std::exception &error) {
    showSnack(errorText(error), true);
}

void showSnack(const QString &text, bool error) {
    Messenger::instance()->showSnack(text, error);
}

void showError(const std::exception &error) {
    Messenger::instance()->showError(error);
}

bool report(const BatchResult &result, const QString &doneText) {
    if (result.errors.isEmpty()) {
        if (result.done > 0) showSnack(doneText);
    } else if (result.done > 0) {
        // For example, 3 done and 2 errors give one error bar: doneText, then "Не удалось: 2 —"
        // and the first error.
        showError(QStringLiteral("%1. Не удалось: %2 — %3")
                      .arg(doneText)
                      .arg(result.errors.size())
                      .arg(result.errors.first()));
    } else {
        showError(result.errors.first());
    }
    return result.done > 0;
}
