#pragma once

#include <QObject>
#include <QString>

#include <exception>

// The one floating message bar. Screens and core code report through it; the QML bar
// shows what it emits and tests record it.
class Messenger : public QObject {
    Q_OBJECT
public:
    static Messenger *instance();

    static constexpr int kErrorMs = 6000;
    static constexpr int kSnackMs = 3000;

    Q_INVOKABLE void showSnack(const QString &text, bool error = false);
    void showError(const std::exception &error); // ApiException: its message
    void showError(const QString &text) { showSnack(text, true); }

signals:
    // A new bar replaces the shown one at once. durationMs 0: stays until dismissed.
    void snack(const QString &text, bool error, int durationMs);
    void hideCurrent();

private:
    using QObject::QObject;
};

// Free functions as screens use them.
void showSnack(const QString &text, bool error = false);
void showError(const std::exception &error);
