#include "shell/windowrest.h"

#include "appsession.h"

#include <QPointer>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickWindow>
#include <QTimer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

constexpr int kRestMs = 2000;

class RestTrimmer : public QObject {
public:
    RestTrimmer(QQuickWindow *window, QQmlEngine *engine)
        : QObject(window), m_window(window), m_engine(engine) {
        m_timer.setSingleShot(true);
        m_timer.setInterval(kRestMs);
        connect(&m_timer, &QTimer::timeout, this, &RestTrimmer::collect);
    }

    void schedule() { m_timer.start(); }
    QTimer *timer() { return &m_timer; }

private:
    // Garbage first: objects the script heap owned go by deferred deletion, so the compiled
    // views they held are dropped one turn of the event loop later.
    void collect() {
        if (m_engine) m_engine->collectGarbage();
        QMetaObject::invokeMethod(this, &RestTrimmer::trim, Qt::QueuedConnection);
    }

    void trim() {
        if (m_engine) m_engine->trimComponentCache();
        m_window->releaseResources();
#if defined(__GLIBC__)
        malloc_trim(0);
#endif
    }

    QQuickWindow *m_window;
    QPointer<QQmlEngine> m_engine;
    QTimer m_timer;
};

} // namespace

void trimWhenResting(QQuickWindow *window, QQmlEngine *engine) {
    auto *trimmer = new RestTrimmer(window, engine);
    trimmer->schedule();
    if (AppSession *session = AppSession::instance())
        QObject::connect(session, &AppSession::changed, trimmer, &RestTrimmer::schedule);
    // Screens pushed above the first are gone once the stack is back to one.
    if (QObject *navigator = window->findChild<QObject *>(QStringLiteral("navigator")))
        QQmlProperty(navigator, QStringLiteral("depth"))
            .connectNotifySignal(trimmer->timer(), SLOT(start()));
}
