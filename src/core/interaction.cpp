/*
 * Keeps the process-wide Interaction in a file-local pointer; present forwards to its show, while
 * the prompt helpers are pure functions of their text.
 */
#include "interaction.h"

namespace {

Interaction *g_current = nullptr;

} // namespace

Interaction *Interaction::current() {
    return g_current;
}

void Interaction::setCurrent(Interaction *interaction) {
    g_current = interaction;
}

QCoro::Task<QVariant> Interaction::present(Presentation presentation, QString view,
                                           QVariantMap properties) {
    Interaction *ui = current();
    // With no implementation set, nothing is shown and the answer is an invalid QVariant.
    if (!ui) co_return QVariant();
    co_return co_await ui->show(presentation, std::move(view), std::move(properties));
}

int Interaction::promptSelectionEnd(const QString &initial, bool selectBaseName) {
    if (selectBaseName) {
        // A leading dot names a hidden file, not an extension.
        const qsizetype dot = initial.lastIndexOf(QLatin1Char('.'));
        // "notes.txt" ends the selection at 5; ".bashrc" has its dot at 0, so all 7 characters
        // stay selected.
        if (dot >= 1) return int(dot);
    }
    return int(initial.size());
}

std::optional<QString> Interaction::acceptPrompt(const QString &text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    return trimmed;
}

QCoro::Task<QString> Interaction::pickFolder() {
    // An empty path, the same answer as a cancelled dialog.
    co_return QString();
}
