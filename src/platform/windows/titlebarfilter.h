#pragma once

#include <QAbstractNativeEventFilter>
#include <QList>
#include <QPointer>
#include <QWindow>

namespace platform {

// Re-applies the title bar's colour mode to the followed windows when Windows announces
// a change of the app mode.
class TitleBarFilter final : public QAbstractNativeEventFilter {
public:
    static TitleBarFilter &instance();

    void follow(QWindow *window);
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    QList<QPointer<QWindow>> m_windows;
    bool m_installed = false;
};

} // namespace platform
