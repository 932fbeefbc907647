#pragma once

#include <QJsonObject>
#include <QStringList>

// Outcome of a batch file operation.
struct BatchResult {
    qint64 done = 0;
    QStringList errors;

    static BatchResult fromJson(const QJsonObject &json);
};
