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
    if (!ui) co_return QVariant();
    // A named task: GCC 12 destroys non-trivial temporaries of a co_await expression twice.
    QCoro::Task<QVariant> shown = ui->show(presentation, std::move(view), std::move(properties));
    QVariant answer = co_await std::move(shown);
    co_return answer;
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

QCoro::Task<QString> Interaction::pickFolder() {
    co_return QString();
}
