#pragma once

#include <QCoro/QCoroTask>
#include <QString>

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

    // The process-wide implementation; the application sets it at start.
    static Interaction *current();
    static void setCurrent(Interaction *interaction);

    // Where the prompt's initial selection ends.
    static int promptSelectionEnd(const QString &initial, bool selectBaseName);
    // The accepted answer of a prompt, or nothing when the field is blank (the dialog stays).
    static std::optional<QString> acceptPrompt(const QString &text);
};
