#pragma once

#include <QString>

#include <optional>

// Quotas as the administrator types them: gibibytes with one decimal place.
class AdminQuota {
public:
    static constexpr qint64 gib = 1073741824;

    // What a quota field shows: "0" for none, otherwise the gibibytes with one decimal place
    // and every ".0" removed (5 GiB -> "5", 1.5 GiB -> "1.5").
    static QString fieldText(qint64 bytes);

    // Bytes of a field's text: "," is a decimal point, spaces around are ignored, text that is
    // not a number and negative numbers give 0 (unlimited). Infinity, not-a-number and
    // amounts beyond a byte count give nothing: the field is refused with error().
    static std::optional<qint64> parse(const QString &text);
    // Why parse() refused text; empty when it accepts it.
    static QString error(const QString &text);

    // "без ограничений" below one byte, else the size.
    static QString label(qint64 bytes);

    // Trash days of a field's text: a whole decimal number, else 30.
    static qint64 parseDays(const QString &text);
};
