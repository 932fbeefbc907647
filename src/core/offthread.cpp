#include "offthread.h"

namespace {

// A pool limited to one thread, created on first use by offThreadPool.
struct Pool : QThreadPool {
    Pool() {
        setMaxThreadCount(1);
        setObjectName(QStringLiteral("kiruno-worker"));
    }
};

Q_GLOBAL_STATIC(Pool, pool)

} // namespace

QThreadPool *offThreadPool() {
    return pool();
}
