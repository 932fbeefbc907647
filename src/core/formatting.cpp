/*
 * Turns byte counts, times, durations and counts into the Russian strings the UI shows. The
 * anonymous helpers build zero-padded date and time parts from two(). fmtShortDate compares dates
 * in local time against a given now, and fmtDuration and plural pick the Russian noun form by the
 * count.
 */
#include "formatting.h"

#include <QStringList>

namespace {

// Mathematical remainder: never negative, unlike C++'s %.
qint64 floorMod(qint64 a, qint64 b) {
    const qint64 r = a % b;
    return r < 0 ? r + b : r;
}

QString dayMonthYear(const QDate &date) {
    return two(date.day()) + u'.' + two(date.month()) + u'.' + QString::number(date.year());
}

QString hourMinute(const QTime &time) {
    return two(time.hour()) + u':' + two(time.minute());
}

} // namespace

QString fmtSize(qint64 bytes) {
    static const QStringList units = {QStringLiteral("Б"), QStringLiteral("КБ"),
                                      QStringLiteral("МБ"), QStringLiteral("ГБ"),
                                      QStringLiteral("ТБ")};
    double v = static_cast<double>(bytes);
    int i = 0;
    // Divides by 1024 at most four times, so terabytes is the largest unit. A negative count stays
    // below 1024 and prints as a plain integer.
    while (v >= 1024 && i < 4) {
        v /= 1024;
        ++i;
    }
    QString number;
    if (i == 0) {
        number = QString::number(bytes);
    } else {
        // About three significant digits: 150.3 gives "150", 15.25 gives "15.3" and 1.5 gives
        // "1.50".
        const int decimals = v >= 100 ? 0 : v >= 10 ? 1 : 2;
        number = QString::number(v, 'f', decimals);
        // Trailing zeros are stripped only after a decimal point, so "100" is never cut down to
        // "1". For example, 1536 bytes gives "1.50", then "1.5", then "1,5" with the kilobyte
        // unit.
        if (number.contains(u'.')) {
            while (number.endsWith(u'0'))
                number.chop(1);
            if (number.endsWith(u'.')) number.chop(1);
        }
        number.replace(u'.', u',');
    }
    return number + u' ' + units.at(i);
}

QString two(qint64 n) {
    return QString::number(n).rightJustified(2, u'0');
}

QString fmtShortDate(const QDateTime &time) {
    return fmtShortDate(time, QDateTime::currentDateTime());
}

// Taking now as an argument lets a caller fix the clock. Both times are made local, so "today" and
// "yesterday" follow the local calendar day.
QString fmtShortDate(const QDateTime &time, const QDateTime &now) {
    if (!time.isValid()) return QString();
    const QDateTime local = time.toLocalTime();
    const QDate today = now.toLocalTime().date();
    if (local.date() == today) return QStringLiteral("сегодня, ") + hourMinute(local.time());
    if (local.date() == today.addDays(-1))
        return QStringLiteral("вчера, ") + hourMinute(local.time());
    return dayMonthYear(local.date());
}

QString fmtDate(const QDateTime &time) {
    if (!time.isValid()) return QString();
    const QDateTime local = time.toLocalTime();
    return dayMonthYear(local.date()) + u' ' + hourMinute(local.time());
}

QString fmtDuration(qint64 seconds) {
    // For 90061 s this gives 1 day and 1 hour, shown as days and hours with no minutes. For 3700 s
    // it gives "1 ч 1 мин", and for 125 s "2 мин", since seconds are dropped.
    const qint64 days = seconds / 86400;
    const qint64 hours = floorMod(seconds, 86400) / 3600;
    if (days > 0) {
        return QString::number(days) + u' ' +
               plural(days, QStringLiteral("день"), QStringLiteral("дня"), QStringLiteral("дней")) +
               u' ' + QString::number(hours) + QStringLiteral(" ч");
    }
    const qint64 minutes = floorMod(seconds, 3600) / 60;
    if (hours < 1) return QString::number(minutes) + QStringLiteral(" мин");
    return QString::number(hours) + QStringLiteral(" ч ") + QString::number(minutes) +
           QStringLiteral(" мин");
}

QString plural(qint64 n, const QString &one, const QString &few, const QString &many) {
    // |n % 100| rather than |n| % 100: the absolute value of the smallest qint64 overflows.
    const qint64 r100 = n % 100 < 0 ? -(n % 100) : n % 100;
    const qint64 r10 = r100 % 10;
    // The teens take the many form: 11 and 111 give many, 21 gives one and 22 gives few.
    if (r100 >= 11 && r100 <= 19) return many;
    if (r10 >= 2 && r10 <= 4) return few;
    if (r10 == 1) return one;
    return many;
}
