#pragma once

#include "interaction.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>

// Interaction with scripted answers and a record of every request, for controller tests.
// Every request is recorded as a view name and its properties: "confirm" (title, message,
// confirmLabel, danger), "prompt" (title, label, initial, ok, selectBaseName), "pickFiles",
// "pickFolder",
// and for shown screens and dialogs the view's own name ("FolderPickerPageView", ...).
// Answers are taken from the queues in order; an empty queue gives the "dismissed" answer
// (no, nothing, an invalid QVariant). A hook for a view, when set, answers instead of its
// queue and may itself await (for example a real DownloadDialog controller run against the
// reference server).
class ScriptedInteraction : public Interaction {
public:
    struct Request {
        QString view;
        QVariantMap properties;
        Presentation presentation = Presentation::Dialog;

        QVariant value(const QString &key) const { return properties.value(key); }
        QString text(const QString &key) const { return properties.value(key).toString(); }
        // A field of the one entry a dialog was shown for ("entry").
        QString entryField(const QString &field) const {
            return properties.value(QStringLiteral("entry")).toMap().value(field).toString();
        }
        // The names of the entries a screen was shown over ("entries").
        QStringList entryNames() const {
            QStringList names;
            const QVariantList list = properties.value(QStringLiteral("entries")).toList();
            for (const QVariant &e : list)
                names.append(e.toMap().value(QStringLiteral("name")).toString());
            return names;
        }
    };
    using Hook = std::function<QCoro::Task<QVariant>(QVariantMap properties)>;

    QList<Request> requests;

    QList<bool> confirmAnswers;
    QList<std::optional<QString>> promptAnswers;
    QList<QStringList> fileAnswers;
    QList<QString> folderAnswers; // local paths for "pickFolder"
    // Answers of shown views by view name.
    QHash<QString, QList<QVariant>> answers;
    QHash<QString, Hook> hooks;

    ScriptedInteraction() { Interaction::setCurrent(this); }
    ~ScriptedInteraction() override {
        if (Interaction::current() == this) Interaction::setCurrent(nullptr);
    }

    void answer(const QString &view, const QVariant &value) { answers[view].append(value); }

    // Most dialogs answer yes or no: a hook's answer from such a coroutine.
    static QCoro::Task<QVariant> boxed(QCoro::Task<bool> task) {
        const bool value = co_await std::move(task);
        co_return QVariant(value);
    }

    int count(const QString &view) const {
        int n = 0;
        for (const Request &r : requests)
            if (r.view == view) ++n;
        return n;
    }
    const Request *last(const QString &view) const {
        for (qsizetype i = requests.size() - 1; i >= 0; --i)
            if (requests[i].view == view) return &requests[i];
        return nullptr;
    }

    QCoro::Task<bool> confirm(QString title, QString message, QString confirmLabel,
                              bool danger = false) override {
        record(QStringLiteral("confirm"), {{QStringLiteral("title"), title},
                                           {QStringLiteral("message"), message},
                                           {QStringLiteral("confirmLabel"), confirmLabel},
                                           {QStringLiteral("danger"), danger}});
        co_return confirmAnswers.isEmpty() ? false : confirmAnswers.takeFirst();
    }

    QCoro::Task<std::optional<QString>> prompt(QString title, QString label, QString initial,
                                               QString ok = QStringLiteral("Сохранить"),
                                               bool selectBaseName = false) override {
        record(QStringLiteral("prompt"), {{QStringLiteral("title"), title},
                                          {QStringLiteral("label"), label},
                                          {QStringLiteral("initial"), initial},
                                          {QStringLiteral("ok"), ok},
                                          {QStringLiteral("selectBaseName"), selectBaseName}});
        if (promptAnswers.isEmpty()) co_return std::nullopt;
        const std::optional<QString> answer = promptAnswers.takeFirst();
        if (!answer) co_return std::nullopt;
        // The dialog trims and refuses blank text; scripted answers follow the same rule.
        co_return Interaction::acceptPrompt(*answer);
    }

    QCoro::Task<QStringList> pickFiles() override {
        record(QStringLiteral("pickFiles"), {});
        co_return fileAnswers.isEmpty() ? QStringList() : fileAnswers.takeFirst();
    }

    QCoro::Task<QString> pickFolder() override {
        record(QStringLiteral("pickFolder"), {});
        co_return folderAnswers.isEmpty() ? QString() : folderAnswers.takeFirst();
    }

    QCoro::Task<QVariant> show(Presentation presentation, QString view,
                               QVariantMap properties) override {
        record(view, properties, presentation);
        if (const Hook hook = hooks.value(view)) {
            QCoro::Task<QVariant> hooked = hook(properties);
            const QVariant answer = co_await std::move(hooked);
            co_return answer;
        }
        QList<QVariant> &queue = answers[view];
        co_return queue.isEmpty() ? QVariant() : queue.takeFirst();
    }

private:
    void record(const QString &view, const QVariantMap &properties,
                Presentation presentation = Presentation::Dialog) {
        requests.append(Request{view, properties, presentation});
    }
};
