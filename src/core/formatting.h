#pragma once

#include <QDateTime>
#include <QString>

// Russian presentation of sizes, dates, durations and counts.

QString fmtSize(qint64 bytes);
QString two(qint64 n);
QString fmtShortDate(const QDateTime &time);
QString fmtShortDate(const QDateTime &time, const QDateTime &now);
QString fmtDate(const QDateTime &time);
QString fmtDuration(qint64 seconds);
QString plural(qint64 n, const QString &one, const QString &few, const QString &many);
