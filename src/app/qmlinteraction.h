#pragma once

#include "interaction.h"

#include <QHash>
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <coroutine>
#include <memory>

class QJSEngine;
class QQmlEngine;

// Interaction answered by QML: each call emits a request with an id, DialogHost shows the
// dialog and answers through answerConfirm/answerPrompt; the awaiting coroutine then resumes
// from the event loop, never inside the QML handler that answered.
class QmlInteraction : public QObject, public Interaction {
    Q_OBJECT
    QML_NAMED_ELEMENT(Interaction)
    QML_SINGLETON

public:
    ~QmlInteraction() override;

    // The process-wide object; main installs it with Interaction::setCurrent.
    static QmlInteraction *instance();
    static QmlInteraction *create(QQmlEngine *, QJSEngine *);

    QCoro::Task<bool> confirm(QString title, QString message, QString confirmLabel,
                              bool danger = false) override;
    QCoro::Task<std::optional<QString>> prompt(QString title, QString label, QString initial,
                                               QString ok = QStringLiteral("Сохранить"),
                                               bool selectBaseName = false) override;

    // Yes only for the confirm button; every other way of closing answers no.
    Q_INVOKABLE void answerConfirm(int id, bool yes);
    // text null or undefined: cancelled. A text is accepted only when not blank (trimmed);
    // returns whether the request is answered, i.e. whether the dialog closes.
    Q_INVOKABLE bool answerPrompt(int id, const QVariant &text);
    Q_INVOKABLE static int promptSelectionEnd(const QString &initial, bool selectBaseName);

    // Requests still waiting for an answer.
    int pendingCount() const { return int(m_pending.size()); }

signals:
    void confirmRequested(int id, const QString &title, const QString &message,
                          const QString &confirmLabel, bool danger);
    void promptRequested(int id, const QString &title, const QString &label, const QString &initial,
                         const QString &ok, bool selectBaseName);
    // Every open dialog closes, answering no or nothing (the session ended).
    void dismissAllRequested();

private:
    // One per process (instance()); QML reaches the same object through create().
    QmlInteraction();

    struct Pending {
        bool done = false;
        QVariant answer;
        std::coroutine_handle<> waiter;
    };
    struct Awaiter {
        Pending *pending; // kept alive by the awaiting coroutine
        bool await_ready() const noexcept { return pending->done; }
        void await_suspend(std::coroutine_handle<> h) noexcept { pending->waiter = h; }
        QVariant await_resume() const { return pending->answer; }
    };

    std::shared_ptr<Pending> open(int id);
    void finish(int id, QVariant answer);

    int m_nextId = 1;
    QHash<int, std::shared_ptr<Pending>> m_pending;
};
