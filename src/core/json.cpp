#include "json.h"

#include <QCborValue>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTimeZone>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

QByteArray compact(const QJsonValue &value) {
    // QJsonDocument only writes arrays and objects: wrap the value and strip the brackets.
    const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return text.mid(1, text.size() - 2);
}

char16_t unitAt(const QString &text, qsizetype i) {
    return text[i].unicode();
}

// A byte outside ASCII is part of a longer character: it fails every test below, as it should.
char16_t unitAt(QByteArrayView utf8, qsizetype i) {
    return static_cast<unsigned char>(utf8[i]);
}

// The form servers send: "YYYY-MM-DDTHH:MM:SS[.fff…]Z". Parsed by hand because listings
// carry thousands of dates and the general pattern below costs far more. Text is a QString
// or the UTF-8 bytes of one.
template <typename Text> QDateTime fastUtc(const Text &text) {
    const qsizetype n = text.size();
    const auto at = [&text](qsizetype i) { return unitAt(text, i); };
    if (n < 20 || at(n - 1) != u'Z' || at(4) != u'-' || at(7) != u'-' || at(10) != u'T' ||
        at(13) != u':' || at(16) != u':')
        return QDateTime();
    auto digits = [&at](qsizetype from, qsizetype count, int &out) {
        int v = 0;
        for (qsizetype i = from; i < from + count; ++i) {
            const char16_t c = at(i);
            if (c < u'0' || c > u'9') return false;
            v = v * 10 + (c - u'0');
        }
        out = v;
        return true;
    };
    int y, mo, d, h, mi, sec, ms = 0;
    if (!digits(0, 4, y) || !digits(5, 2, mo) || !digits(8, 2, d) || !digits(11, 2, h) ||
        !digits(14, 2, mi) || !digits(17, 2, sec))
        return QDateTime();
    if (n > 20) {
        // A fraction of any length after a point; QDateTime keeps milliseconds only.
        const qsizetype count = n - 21;
        int ignored = 0;
        if (at(19) != u'.' || count < 1) return QDateTime();
        for (qsizetype i = 20; i < n - 1; ++i)
            if (!digits(i, 1, ignored)) return QDateTime();
        const qsizetype kept = std::min<qsizetype>(3, count);
        digits(20, kept, ms);
        for (qsizetype i = kept; i < 3; ++i)
            ms *= 10;
    }
    const QDate date(y, mo, d);
    const QTime time(h, mi, sec, ms);
    if (!date.isValid() || !time.isValid()) return QDateTime();
    return QDateTime(date, time, Qt::UTC);
}

// Any ISO-8601 form: UTC for "Z", the given offset, local time without a zone.
QDateTime generalDate(const QString &text) {
    // One per thread: listings are decoded on worker threads too.
    thread_local const QRegularExpression pattern(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})(?:[Tt ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d+))?)?)?)"
        R"(\s*([Zz]|[+-]\d{2}(?::?\d{2})?)?$)"));
    const QRegularExpressionMatch m = pattern.match(text.trimmed());
    if (!m.hasMatch()) return QDateTime();
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // Fractions finer than milliseconds are dropped; QDateTime holds no more.
    const QString fraction = m.captured(7);
    const int ms = fraction.isEmpty() ? 0 : fraction.left(3).leftJustified(3, u'0').toInt();
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), ms);
    if (!date.isValid() || !time.isValid()) return QDateTime();
    const QString zone = m.captured(8);
    QDateTime result;
    if (zone.isEmpty()) {
        result = QDateTime(date, time, Qt::LocalTime);
    } else if (zone.compare(QLatin1String("z"), Qt::CaseInsensitive) == 0) {
        result = QDateTime(date, time, Qt::UTC);
    } else {
        const int sign = zone.startsWith(u'-') ? -1 : 1;
        const QString digits = zone.mid(1).remove(u':');
        const int hours = digits.left(2).toInt();
        const int minutes = digits.size() > 2 ? digits.mid(2, 2).toInt() : 0;
        if (hours > 23 || minutes > 59) return QDateTime();
        result = QDateTime(date, time, Qt::OffsetFromUTC, sign * (hours * 3600 + minutes * 60));
    }
    return result.isValid() ? result : QDateTime();
}

} // namespace

QString jsonStr(const QJsonValue &value) {
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return QString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        // Integers are kept exact; toDouble would round those above 2^53.
        const QCborValue cbor = QCborValue::fromJsonValue(value);
        if (cbor.isInteger()) return QString::number(cbor.toInteger());
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    }
    return QString();
}

qint64 jsonInt(const QJsonValue &value) {
    if (!value.isDouble()) return 0;
    const QCborValue cbor = QCborValue::fromJsonValue(value);
    if (cbor.isInteger()) return cbor.toInteger();
    const double d = std::trunc(value.toDouble());
    if (std::isnan(d)) return 0;
    // 2^63 is exactly representable; anything at or beyond it clamps.
    constexpr double limit = 9223372036854775808.0;
    if (d >= limit) return std::numeric_limits<qint64>::max();
    if (d < -limit) return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(d);
}

bool jsonBool(const QJsonValue &value) {
    return value.isBool() && value.toBool();
}

QDateTime jsonDate(const QJsonValue &value) {
    if (!value.isString()) return QDateTime();
    const QString text = value.toString();
    if (const QDateTime utc = fastUtc(text); utc.isValid()) return utc.toLocalTime();
    const QDateTime time = generalDate(text);
    return time.isValid() ? time.toLocalTime() : QDateTime();
}

QDateTime jsonUtcDate(const QJsonValue &value) {
    if (!value.isString()) return QDateTime();
    const QString text = value.toString();
    if (const QDateTime utc = fastUtc(text); utc.isValid()) return utc;
    const QDateTime time = generalDate(text);
    return time.isValid() ? time.toUTC() : QDateTime();
}

QDateTime utcDateOfText(QByteArrayView utf8) {
    if (const QDateTime utc = fastUtc(utf8); utc.isValid()) return utc;
    const QDateTime time = generalDate(QString::fromUtf8(utf8));
    return time.isValid() ? time.toUTC() : QDateTime();
}

QJsonObject jsonMap(const QJsonValue &value) {
    return value.isObject() ? value.toObject() : QJsonObject();
}

QJsonArray jsonList(const QJsonValue &value) {
    return value.isArray() ? value.toArray() : QJsonArray();
}

namespace {

// A text as QJsonDocument writes it, when it holds nothing to escape beyond quotes and
// backslashes; false for anything else (control characters, lone surrogates).
bool appendPlainText(QByteArray &out, const QString &text) {
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.isSurrogate()) return false;
    out += '"';
    const QByteArray utf8 = text.toUtf8();
    if (!utf8.contains('"') && !utf8.contains('\\')) {
        out += utf8;
    } else {
        for (const char c : utf8) {
            if (c == '"' || c == '\\') out += '\\';
            out += c;
        }
    }
    out += '"';
    return true;
}

// The value as QJsonDocument writes it. Request bodies are a few texts and whole numbers, and
// a document per value (a list to wrap it, a conversion, a writer) costs more than the request
// sends: those are written here, anything else the long way.
void appendValue(QByteArray &out, const QJsonValue &value) {
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined: // an absent value travels as null
        out += "null";
        return;
    case QJsonValue::Bool:
        out += value.toBool() ? "true" : "false";
        return;
    case QJsonValue::String:
        if (appendPlainText(out, value.toString())) return;
        break;
    case QJsonValue::Double: {
        const double d = value.toDouble();
        const qint64 whole = value.toInteger(std::numeric_limits<qint64>::min());
        if (whole != std::numeric_limits<qint64>::min() && double(whole) == d &&
            std::abs(whole) < (qint64(1) << 53)) {
            out += QByteArray::number(whole);
            return;
        }
        break;
    }
    default:
        break;
    }
    out += compact(value);
}

} // namespace

QByteArray encodeJson(const JsonFields &fields) {
    QByteArray out = "{";
    bool first = true;
    for (const auto &[key, value] : fields) {
        if (!first) out += ',';
        first = false;
        // A key needs no value of its own around it.
        if (!appendPlainText(out, key)) appendValue(out, QJsonValue(key));
        out += ':';
        appendValue(out, value);
    }
    out += '}';
    return out;
}

QString isoUtc(const QDateTime &time) {
    if (!time.isValid()) return QString();
    // From the moment itself: a local time needs no conversion of its own, nor a format
    // string read for every upload.
    using namespace std::chrono;
    const sys_time<milliseconds> at{milliseconds(time.toMSecsSinceEpoch())};
    const sys_days day = floor<days>(at);
    const year_month_day date{day};
    const int year = int(date.year());
    if (year < 0 || year > 9999)
        return time.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
    const hh_mm_ss<milliseconds> clock{at - day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", year,
                  unsigned(date.month()), unsigned(date.day()), int(clock.hours().count()),
                  int(clock.minutes().count()), int(clock.seconds().count()),
                  int(clock.subseconds().count()));
    return QString::fromLatin1(text);
}
