#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

class QThreadPool;

struct UploadTask;
using UploadTaskPtr = std::shared_ptr<UploadTask>;

// The unfinished part of the upload queue on disk, so uploads go on after a restart or a crash.
// One JSON file, written whole through an atomic replace; it names the server and the user it
// belongs to and is never read for anyone else. It holds local paths, sizes, times, target
// folders and the server's upload ids with their confirmed offsets; never a token.
// The text is made at once; the write (with its sync to disk) happens on a thread of the
// store's own, one after another in the order asked, so the window never waits for the disk.
class UploadQueueStore {
public:
    UploadQueueStore(QString filePath, QString server, QString user);
    // Waits for the writes still to happen.
    ~UploadQueueStore();
    UploadQueueStore(const UploadQueueStore &) = delete;
    UploadQueueStore &operator=(const UploadQueueStore &) = delete;

    const QString &filePath() const { return m_filePath; }

    struct Loaded {
        bool paused = false;
        QList<UploadTaskPtr> tasks; // new tasks without ids, in queue order
    };
    // The queue kept for this server and user. A file of someone else's is removed unread; a
    // file that cannot be read gives an empty queue.
    Loaded load();
    // Keeps the tasks that are not finished (queued, running, paused, failed); running ones
    // come back queued.
    void save(const QList<UploadTaskPtr> &tasks, bool paused);
    void remove();
    // Returns once every write and removal asked so far is done.
    void flush();

    // The file's text for these tasks.
    QByteArray text(const QList<UploadTaskPtr> &tasks, bool paused) const;

private:
    QString m_filePath;
    QString m_server;
    QString m_user;
    std::unique_ptr<QThreadPool> m_writer;
};
