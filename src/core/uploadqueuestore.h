#pragma once

#include <QList>
#include <QString>

#include <memory>

struct UploadTask;
using UploadTaskPtr = std::shared_ptr<UploadTask>;

// The unfinished part of the upload queue on disk, so uploads go on after a restart or a crash.
// One JSON file, written whole through an atomic replace; it names the server and the user it
// belongs to and is never read for anyone else. It holds local paths, sizes, times, target
// folders and the server's upload ids with their confirmed offsets; never a token.
class UploadQueueStore {
public:
    UploadQueueStore(QString filePath, QString server, QString user);

    const QString &filePath() const { return m_filePath; }

    struct Loaded {
        bool paused = false;
        QList<UploadTaskPtr> tasks; // new tasks without ids, in queue order
    };
    // The queue kept for this server and user. A file of someone else's is removed unread; a
    // file that cannot be read gives an empty queue.
    Loaded load() const;
    // Keeps the tasks that are not finished (queued, running, paused, failed); running ones
    // come back queued. Whether the file was written.
    bool save(const QList<UploadTaskPtr> &tasks, bool paused) const;
    void remove() const;

private:
    QString m_filePath;
    QString m_server;
    QString m_user;
};
