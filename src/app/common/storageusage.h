#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The rules of the storage bar. Byte counts come as doubles: QML numbers beyond 2^31.
class StorageUsage : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // used / total clamped to 0..1; 0 when total is not positive.
    Q_INVOKABLE static double fraction(double used, double total);
    // The bar turns to the error colour above 90 % (exactly 90 % is still fine).
    Q_INVOKABLE static bool critical(double used, double total);
};
