#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class QThreadPool;

struct UploadTask;
using UploadTaskPtr = std::shared_ptr<UploadTask>;

// The unfinished part of the upload queue on disk, so uploads go on after a restart or a crash.
// One JSON file, written whole through an atomic replace; it names the server and the user it
// belongs to and is never read for anyone else. It holds local paths, sizes, times, target
// folders and the server's upload ids with their confirmed offsets; never a token.
// The text is made at once; the write (with its sync to disk) happens on a thread of the
// store's own, one after another in the order asked, so the window never waits for the disk.
// A long queue is written every second while it runs: each task's entry is kept as last made
// and made anew only when the task moved, and the pieces are joined on the writer's thread.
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
    // The same, unless making the entries of tasks that moved takes more than about 20 ms:
    // then the entries made so far are kept, nothing is written and it answers false, to be
    // asked again in a later turn of the event loop.
    bool saveSoon(const QList<UploadTaskPtr> &tasks, bool paused);
    void remove();
    // Returns once every write and removal asked so far is done.
    void flush();

    // The file's text for these tasks.
    QByteArray text(const QList<UploadTaskPtr> &tasks, bool paused);

private:
    // One task's entry and what of the task it was made from; the rest never changes.
    struct Entry {
        QByteArray text;
        int state = -1;
        qint64 sent = 0;
        qint64 chunkSize = 0;
        std::optional<QString> uploadId;
        QString message;
        quint64 round = 0; // the last save that wrote it
    };
    // The file's head and the entries of the tasks kept, in order.
    // With a budget (ns), none when the entries still to make did not fit in it.
    std::optional<QList<QByteArray>> pieces(const QList<UploadTaskPtr> &tasks, bool paused,
                                            qint64 budgetNs = -1);

    QHash<quint64, Entry> m_entries; // by task id
    quint64 m_round = 0;
    QString m_filePath;
    QString m_server;
    QString m_user;
    std::unique_ptr<QThreadPool> m_writer;
};
