#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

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

    // The system's file-open dialog with multiple selection: local paths in the order the
    // dialog gives them; empty when cancelled. Failures of the dialog are thrown.
    virtual QCoro::Task<QStringList> pickFiles() = 0;
    // The system's folder dialog: the chosen folder's local path; empty when cancelled.
    virtual QCoro::Task<QString> pickFolder();

    // Screens and dialogs that answer, named by their view ("FolderPickerPageView") and
    // created with the given properties: the answer they hold when they go, answered exactly
    // once however they are closed (their own buttons, back, popping to the first screen, the
    // session ending); an invalid QVariant when they hold none. Typed wrappers live beside
    // each view's controller.
    enum class Presentation { Screen, Dialog };
    virtual QCoro::Task<QVariant> show(Presentation presentation, QString view,
                                       QVariantMap properties) = 0;

    // The process-wide implementation; the application sets it at start.
    static Interaction *current();
    static void setCurrent(Interaction *interaction);
    // show() on the current implementation; an invalid answer when there is none.
    static QCoro::Task<QVariant> present(Presentation presentation, QString view,
                                         QVariantMap properties);

    // Where the prompt's initial selection ends.
    static int promptSelectionEnd(const QString &initial, bool selectBaseName);
    // The accepted answer of a prompt, or nothing when the field is blank (the dialog stays).
    static std::optional<QString> acceptPrompt(const QString &text);
};
