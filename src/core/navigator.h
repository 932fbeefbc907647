#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

// Navigation asked for from C++. The root view listens and does the work; C++ never
// touches QML items.
class Navigator : public QObject {
    Q_OBJECT
public:
    static Navigator *instance();

    // Closes every pushed screen and dialog above the first.
    Q_INVOKABLE void popToFirst() { emit popToFirstRequested(); }
    Q_INVOKABLE void push(const QString &screen, const QVariantMap &properties = {}) {
        emit pushRequested(screen, properties);
    }
    // Closes the topmost pushed screen.
    Q_INVOKABLE void pop() { emit popRequested(); }

signals:
    void popToFirstRequested();
    void pushRequested(const QString &screen, const QVariantMap &properties);
    void popRequested();

private:
    using QObject::QObject;
};
