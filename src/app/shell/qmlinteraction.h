#pragma once

#include "interaction.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <coroutine>
#include <memory>

class QJSEngine;
class QQmlEngine;

// Interaction answered by QML: each call emits a request with an id; DialogHost shows the
// dialog, the root pushes the screen, and the answer comes back through answer (or
// answerConfirm/answerPrompt). The awaiting coroutine then resumes from the event loop, never
// inside the QML handler that answered.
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

    QCoro::Task<QStringList> pickFiles() override;
    QCoro::Task<QString> pickFolder() override;
    // A screen view is pushed on the root navigator, a dialog view created and opened.
    QCoro::Task<QVariant> show(Presentation presentation, QString view,
                               QVariantMap properties) override;

    // Answers a screen, dialog or file request; later answers of the same id are ignored.
    // Where the file dialog opens: the user's home folder.
    Q_INVOKABLE static QUrl filesStartFolder();
    Q_INVOKABLE void answer(int id, const QVariant &value);
    // Local paths of file URLs (the file dialog's selection); plain texts are taken as paths.
    Q_INVOKABLE static QStringList localFiles(const QVariant &urls);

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
    // Push qrc:/qt/qml/Kiruno/<screen>.qml; answer(id, its answer) once it left the stack.
    void screenRequested(int id, const QString &screen, const QVariantMap &properties);
    // Create and open qrc:/qt/qml/Kiruno/<dialog>.qml; answer(id, its answer) once closed.
    void dialogRequested(int id, const QString &dialog, const QVariantMap &properties);
    // The system's file-open dialog: answer(id, the selected file URLs), or an empty list.
    void filesRequested(int id);
    // The system's folder dialog: answer(id, the folder's URL), or nothing.
    void folderRequested(int id);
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
