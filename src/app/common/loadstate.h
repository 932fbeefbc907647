#pragma once

#include "async.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <exception>
#include <optional>
#include <utility>

// The one loading pattern of screens that show loaded data. The data (none until the first
// success) and the last error are kept until replaced, so a failed reload keeps what is on
// screen. An answer is applied only if no later load started meanwhile and the screen still
// exists: an old answer arriving late never overwrites a newer one.
class LoadState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by its screen")
    Q_PROPERTY(Status status READ status NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    // A load is under way (also while older data is shown).
    Q_PROPERTY(bool busy READ busy NOTIFY changed)

public:
    // What the body shows: a spinner (nothing yet), the error view (nothing but an error),
    // the empty state, or the data.
    enum Status { Loading, Failed, Empty, Ready };
    Q_ENUM(Status)

    // What became of one run: whether it changed the state, and the failure's text when the
    // fetch failed (applied or not: a screen that is gone may still want to report it).
    struct Outcome {
        bool applied = false;
        std::optional<QString> failure;
    };

    using QObject::QObject;

    Status status() const;
    bool loaded() const { return m_loaded; }
    bool hasError() const { return m_error.has_value(); }
    QString error() const { return m_error.value_or(QString()); }
    bool busy() const { return m_busy; }

    // Forgets data and error (the screen now shows something else): Loading until an answer.
    // Answers of loads started before are dropped.
    void reset();
    // Answers of loads started before are dropped; what is shown stays as it is, busy
    // included, until the next load.
    void drop() { ++m_generation; }
    // The data changed outside a load (an item removed, a sort): its emptiness now.
    void setEmpty(bool empty);

    // Awaits fetch; on success hands its value to apply, which takes the data and answers
    // whether it is empty; a failure becomes the error. Nothing is applied when a later run
    // started or this object went.
    template <typename T, typename Apply>
    QCoro::Task<Outcome> run(QCoro::Task<T> fetch, Apply apply);

signals:
    void changed();

private:
    quint64 begin();
    bool current(quint64 generation) const { return generation == m_generation; }
    void succeeded(bool empty);
    void failed(const QString &text);

    quint64 m_generation = 0;
    bool m_loaded = false;
    bool m_empty = true;
    bool m_busy = false;
    std::optional<QString> m_error;
};

template <typename T, typename Apply>
QCoro::Task<LoadState::Outcome> LoadState::run(QCoro::Task<T> fetch, Apply apply) {
    QPointer<LoadState> self(this);
    const quint64 generation = begin();
    std::optional<T> value;
    Outcome outcome;
    try {
        value.emplace(co_await std::move(fetch));
    } catch (const std::exception &e) {
        outcome.failure = errorText(e);
    }
    if (!self || !self->current(generation)) co_return outcome;
    outcome.applied = true;
    if (!value) {
        self->failed(*outcome.failure);
        co_return outcome;
    }
    const bool empty = apply(std::move(*value));
    if (self) self->succeeded(empty);
    co_return outcome;
}
