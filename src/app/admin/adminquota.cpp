#include "admin/adminquota.h"

#include "formatting.h"

#include <cmath>

namespace {

enum class Refusal { None, NotFinite, TooLarge };

struct Parsed {
    qint64 bytes = 0;
    Refusal refusal = Refusal::None;
};

Parsed parseText(const QString &text) {
    QString t = text;
    t.replace(u',', u'.');
    t = t.trimmed();
    bool ok = false;
    const double value = t.toDouble(&ok);
    // An exponent beyond a double is refused as infinite.
    if (!ok && std::isinf(value)) return {0, Refusal::NotFinite};
    if (!ok) {
        // toDouble may refuse spellings of infinity and not-a-number that a person still
        // means as such; they must not pass for 0 (unlimited) either.
        const QString lower = t.toLower();
        for (const char *word :
             {"inf", "+inf", "-inf", "infinity", "+infinity", "-infinity", "nan", "+nan", "-nan"})
            if (lower == QLatin1String(word)) return {0, Refusal::NotFinite};
        return {};
    }
    if (!std::isfinite(value)) return {0, Refusal::NotFinite};
    if (value <= 0) return {};
    const double bytes = std::round(value * double(AdminQuota::gib));
    // 2^63 is the first double beyond a byte count.
    if (bytes >= 9223372036854775808.0) return {0, Refusal::TooLarge};
    return {qint64(bytes), Refusal::None};
}

} // namespace

QString AdminQuota::fieldText(qint64 bytes) {
    if (bytes == 0) return QStringLiteral("0");
    QString text = QString::number(double(bytes) / double(gib), 'f', 1);
    text.remove(QStringLiteral(".0"));
    return text;
}

std::optional<qint64> AdminQuota::parse(const QString &text) {
    const Parsed parsed = parseText(text);
    if (parsed.refusal != Refusal::None) return std::nullopt;
    return parsed.bytes;
}

QString AdminQuota::error(const QString &text) {
    switch (parseText(text).refusal) {
    case Refusal::NotFinite:
        return QStringLiteral("Введите число гигабайт");
    case Refusal::TooLarge:
        return QStringLiteral("Слишком большая квота");
    case Refusal::None:
        break;
    }
    return {};
}

QString AdminQuota::label(qint64 bytes) {
    return bytes < 1 ? QStringLiteral("без ограничений") : fmtSize(bytes);
}

qint64 AdminQuota::parseDays(const QString &text) {
    const QString t = text.trimmed();
    // Digits only (a sign allowed): "7.5", "1e3" and " " are not whole numbers.
    bool ok = false;
    const qint64 days = t.toLongLong(&ok, 10);
    return ok ? days : 30;
}
