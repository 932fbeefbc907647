#pragma once

// The reference server as the transfer benchmarks start it.

#include "benchutil.h"
#include "server.h"

#include <QString>

namespace benchutil {

// One account "demo" (password "demo") with room for every round, chunks of chunkSize asked of
// clients, and a folder "bench" on the drive. Other options are set before the call.
inline void startTransferServer(testsupport::Server &server, qint64 chunkSize) {
    server.options.chunkSize = chunkSize;
    devserver::Account &demo = server.addAccount(QStringLiteral("demo"), QStringLiteral("demo"));
    demo.displayName = QStringLiteral("Demo");
    demo.quota = 1LL << 40;
    if (!server.start()) fail(QStringLiteral("the server did not start"));
    server.makeDir(QStringLiteral("/bench"));
}

} // namespace benchutil
