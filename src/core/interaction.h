#pragma once

#include "entry.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Dialogs as awaitable calls. The application answers through QML; tests script answers.
class Interaction {
public:
    virtual ~Interaction() = default;

    // Yes only when closed by the confirm button.
    virtual QCoro::Task<bool> confirm(QString title, QString message, QString confirmLabel,
                                      bool danger = false) = 0;
    // The trimmed text, or nothing when cancelled or dismissed.
    virtual QCoro::Task<std::optional<QString>> prompt(QString title, QString label,
                                                       QString initial,
                                                       QString ok = QStringLiteral("Сохранить"),
                                                       bool selectBaseName = false) = 0;

    // Pushed screens and dialogs that answer. Each one answers exactly once, however it is
    // closed (its own buttons, back, popping to the first screen, the session ending).

    // The folder picker: the chosen folder's path, or nothing when it was left without one.
    virtual QCoro::Task<std::optional<QString>> pickFolder(QString title, QString startPath,
                                                           QStringList excluded) = 0;
    // The system's file-open dialog with multiple selection: local paths in the order the
    // dialog gives them; empty when cancelled. Failures of the dialog are thrown.
    virtual QCoro::Task<QStringList> pickFiles() = 0;
    // The media viewer over entries starting at index: whether it deleted anything.
    virtual QCoro::Task<bool> openViewer(QList<Entry> entries, int index) = 0;
    // A folder page for path pushed on top; completes when it is closed.
    virtual QCoro::Task<> openFolder(QString path) = 0;
    // The share-link dialog for one entry; completes when it is closed.
    virtual QCoro::Task<> shareDialog(Entry entry) = 0;
    // The modal download dialog writing entry to the local file target: true when the file
    // was written completely.
    virtual QCoro::Task<bool> downloadDialog(Entry entry, QString target) = 0;

    // The process-wide implementation; the application sets it at start.
    static Interaction *current();
    static void setCurrent(Interaction *interaction);

    // Where the prompt's initial selection ends.
    static int promptSelectionEnd(const QString &initial, bool selectBaseName);
    // The accepted answer of a prompt, or nothing when the field is blank (the dialog stays).
    static std::optional<QString> acceptPrompt(const QString &text);
};
