// The client side of the restart test as a process of its own: signs in to the server at
// argv[2] with the preferences at argv[1], queues argv[3] when given, and runs the upload queue
// until nothing is left to do. Exit 0 when every upload ended done.
#include "appsession.h"
#include "memoryvault.h"
#include "server.h"
#include "uploadmanager.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: upload-restart-child <prefs> <server> [file]\n");
        return 2;
    }
    AppSession session(args[1], std::make_shared<MemoryVault>());
    AppSession::setInstance(&session);
    // The same user on the same server as the run before: its kept queue goes on.
    testsupport::signIn(session, args[2]);
    UploadManager *queue = UploadManager::instance();
    if (args.size() > 3) {
        const QFileInfo info(args[3]);
        queue->enqueue(info.absoluteFilePath(), info.fileName(), QStringLiteral("/"), info.size(),
                       info.lastModified());
    }
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        if (queue->activeCount() > 0 || queue->runningCount() > 0) return;
        bool allDone = queue->taskCount() > 0;
        for (const UploadTaskPtr &task : queue->tasks())
            allDone = allDone && task->state == UploadState::done;
        app.exit(allDone ? 0 : 1);
    });
    poll.start(50);
    const int code = app.exec();
    AppSession::setInstance(nullptr);
    return code;
}
