#pragma once

#include <QObject>
#include <QString>

#include <exception>
#include <functional>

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
    // A bar with one action button that stays until dismissed or replaced (durationMs 0).
    // action runs on the event loop when the button is pressed; the bar then closes.
    void showAction(const QString &text, const QString &actionLabel, std::function<void()> action,
                    int durationMs = 0);
    // Hides the bar on screen, if any.
    void hide() { emit hideCurrent(); }
    // Called by the bar when its action button is pressed.
    Q_INVOKABLE void triggerAction(int actionId);

signals:
    // A new bar replaces the shown one at once. durationMs 0: stays until dismissed.
    void snack(const QString &text, bool error, int durationMs);
    // A bar with an action button; pressing it calls triggerAction(actionId).
    void actionSnack(const QString &text, const QString &actionLabel, int actionId,
                     int durationMs);
    void hideCurrent();

private:
    using QObject::QObject;

    int m_nextActionId = 1;
    // Only the latest bar's action can still be pressed.
    int m_actionId = 0;
    std::function<void()> m_action;
};

// How code reports to the user: a message, or a failure (an exception as errorText words it).
void showSnack(const QString &text, bool error = false);
void showError(const std::exception &error);
inline void showError(const QString &text) {
    showSnack(text, true);
}

struct BatchResult;
// The outcome of an action on many items: what was done, or the first item's error; a partial
// failure says both in one error bar, so a success never hides that some items failed.
// Whether anything was done.
bool report(const BatchResult &result, const QString &doneText);
