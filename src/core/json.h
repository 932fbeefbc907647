#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

// Tolerant readers: a missing or mistyped member gives a default, never an error.

// A text unchanged; null/undefined -> ""; numbers in decimal (exact for big integers);
// booleans "true"/"false"; arrays and objects as compact JSON text.
QString jsonStr(const QJsonValue &value);
// An integral number exactly; a fractional one truncated toward zero (clamped to qint64);
// anything else 0. Numeric text is not parsed.
qint64 jsonInt(const QJsonValue &value);
// True only for the JSON literal true.
bool jsonBool(const QJsonValue &value);
// An ISO-8601 text as local time; a text without zone is local time. Invalid = none.
QDateTime jsonDate(const QJsonValue &value);
// The same instant as jsonDate, held in UTC: for records turned into local time only when shown
// (a listing of 100,000 would otherwise convert every one of them up front).
QDateTime jsonUtcDate(const QJsonValue &value);
// jsonUtcDate of a JSON string's text given as UTF-8, escapes already resolved.
QDateTime utcDateOfText(QByteArrayView utf8);
QJsonObject jsonMap(const QJsonValue &value);
QJsonArray jsonList(const QJsonValue &value);

// QJsonObject sorts its keys; request bodies keep their member order through this list.
using JsonFields = QList<QPair<QString, QJsonValue>>;
// Compact UTF-8 JSON object text with the members in the given order.
QByteArray encodeJson(const JsonFields &fields);
// UTC ISO-8601 with milliseconds and "Z", e.g. 2024-05-01T09:30:00.000Z.
QString isoUtc(const QDateTime &time);
