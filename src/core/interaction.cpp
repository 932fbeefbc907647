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

int Interaction::promptSelectionEnd(const QString &initial, bool selectBaseName) {
    if (selectBaseName) {
        // A leading dot names a hidden file, not an extension.
        const qsizetype dot = initial.lastIndexOf(QLatin1Char('.'));
        if (dot >= 1) return int(dot);
    }
    return int(initial.size());
}

std::optional<QString> Interaction::acceptPrompt(const QString &text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    return trimmed;
}
