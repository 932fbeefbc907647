#pragma once

#include "entry.h"
#include "interaction.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

// Interaction with scripted answers and a record of every request, for controller tests.
// Answers are taken from the queues in order; an empty queue gives the "dismissed" answer
// (no, nothing, false). A hook, when set, answers instead of the queue and may itself await
// (for example a real DownloadDialog controller run against the reference server).
class ScriptedInteraction : public Interaction {
public:
    struct Request {
        QString kind; // "confirm", "prompt", "pickFolder", "pickFiles", "openViewer",
                      // "openFolder", "shareDialog", "downloadDialog"
        QString title;
        QString message;    // confirm: message; prompt: label
        QString label;      // confirm: confirm label; prompt: initial text
        QString ok;         // prompt: ok label
        bool flag = false;  // confirm: danger; prompt: selectBaseName
        QString path;       // pickFolder: start path; openFolder: path; downloadDialog: target
        QStringList list;   // pickFolder: excluded
        QList<Entry> entries; // openViewer: entries; shareDialog/downloadDialog: the entry
        int index = 0;      // openViewer: index
    };

    QList<Request> requests;

    QList<bool> confirmAnswers;
    QList<std::optional<QString>> promptAnswers;
    QList<std::optional<QString>> folderAnswers;
    QList<QStringList> fileAnswers;
    QList<bool> viewerAnswers;
    QList<bool> downloadAnswers;

    std::function<QCoro::Task<bool>(Entry, QString)> downloadHook;
    std::function<QCoro::Task<bool>(QList<Entry>, int)> viewerHook;

    ScriptedInteraction() { Interaction::setCurrent(this); }
    ~ScriptedInteraction() override {
        if (Interaction::current() == this) Interaction::setCurrent(nullptr);
    }

    int count(const QString &kind) const {
        int n = 0;
        for (const Request &r : requests)
            if (r.kind == kind) ++n;
        return n;
    }
    const Request *last(const QString &kind) const {
        for (qsizetype i = requests.size() - 1; i >= 0; --i)
            if (requests[i].kind == kind) return &requests[i];
        return nullptr;
    }

    QCoro::Task<bool> confirm(QString title, QString message, QString confirmLabel,
                              bool danger = false) override {
        Request r;
        r.kind = QStringLiteral("confirm");
        r.title = title;
        r.message = message;
        r.label = confirmLabel;
        r.flag = danger;
        requests.append(r);
        co_return confirmAnswers.isEmpty() ? false : confirmAnswers.takeFirst();
    }

    QCoro::Task<std::optional<QString>> prompt(QString title, QString label, QString initial,
                                               QString ok = QStringLiteral("Сохранить"),
                                               bool selectBaseName = false) override {
        Request r;
        r.kind = QStringLiteral("prompt");
        r.title = title;
        r.message = label;
        r.label = initial;
        r.ok = ok;
        r.flag = selectBaseName;
        requests.append(r);
        if (promptAnswers.isEmpty()) co_return std::nullopt;
        const std::optional<QString> answer = promptAnswers.takeFirst();
        if (!answer) co_return std::nullopt;
        // The dialog trims and refuses blank text; scripted answers follow the same rule.
        co_return Interaction::acceptPrompt(*answer);
    }

    QCoro::Task<std::optional<QString>> pickFolder(QString title, QString startPath,
                                                   QStringList excluded) override {
        Request r;
        r.kind = QStringLiteral("pickFolder");
        r.title = title;
        r.path = startPath;
        r.list = excluded;
        requests.append(r);
        co_return folderAnswers.isEmpty() ? std::nullopt : folderAnswers.takeFirst();
    }

    QCoro::Task<QStringList> pickFiles() override {
        Request r;
        r.kind = QStringLiteral("pickFiles");
        requests.append(r);
        co_return fileAnswers.isEmpty() ? QStringList() : fileAnswers.takeFirst();
    }

    QCoro::Task<bool> openViewer(QList<Entry> entries, int index) override {
        Request r;
        r.kind = QStringLiteral("openViewer");
        r.entries = entries;
        r.index = index;
        requests.append(r);
        if (viewerHook) {
            const bool answer = co_await viewerHook(entries, index);
            co_return answer;
        }
        co_return viewerAnswers.isEmpty() ? false : viewerAnswers.takeFirst();
    }

    QCoro::Task<> openFolder(QString path) override {
        Request r;
        r.kind = QStringLiteral("openFolder");
        r.path = path;
        requests.append(r);
        co_return;
    }

    QCoro::Task<> shareDialog(Entry entry) override {
        Request r;
        r.kind = QStringLiteral("shareDialog");
        r.entries = {entry};
        requests.append(r);
        co_return;
    }

    QCoro::Task<bool> downloadDialog(Entry entry, QString target) override {
        Request r;
        r.kind = QStringLiteral("downloadDialog");
        r.entries = {entry};
        r.path = target;
        requests.append(r);
        if (downloadHook) {
            const bool answer = co_await downloadHook(entry, target);
            co_return answer;
        }
        co_return downloadAnswers.isEmpty() ? false : downloadAnswers.takeFirst();
    }
};
