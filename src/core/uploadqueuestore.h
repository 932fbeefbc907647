#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <vector>

class QThreadPool;

struct UploadTask;
using UploadTaskPtr = std::shared_ptr<UploadTask>;

// The unfinished part of the upload queue on disk, so uploads go on after a restart or a crash.
// One JSON file, written whole through an atomic replace; it names the server and the user it
// belongs to and is never read for anyone else. It holds local paths, sizes, times, target
// folders and the server's upload ids with their confirmed offsets; never a token.
// The write (with its sync to disk) happens on a thread of the store's own, one after another
// in the order asked, so the window never waits for the disk.
// A long queue is written every second while it runs, so a save costs what changed, not the
// queue's length: the owner tells the store which tasks were added, moved or left, and the
// store keeps the entries in queue order in blocks, each with its entries' joined text. A save
// makes the entries told of (a moved task's paths, sizes and times kept as written) and joins
// the blocks they touched; the writer gets the blocks' texts, shared, not copied.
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

    // What the queue does. Ids grow along the queue, so they give the order of the file. A
    // task is read when the next save comes, in its state then; the store keeps tasks that are
    // not finished (queued, running, paused, failed), running ones written as queued.
    // A task appended at the queue's end.
    void added(const UploadTaskPtr &task);
    // A task whose state, offset, upload or message changed.
    void changed(const UploadTaskPtr &task);
    // A task that left the queue.
    void removed(quint64 id);

    // Writes the queue as told.
    void save(bool paused);
    // The same, unless the entries still to make take more than about 20 ms: then what was made
    // is kept, nothing is written and it answers false, to be asked again in a later turn of
    // the event loop.
    bool saveSoon(bool paused);
    // Writes these tasks alone, whatever the store was told.
    void save(const QList<UploadTaskPtr> &tasks, bool paused);
    void remove();
    // Returns once every write and removal asked so far is done.
    void flush();

    // The file's text for these tasks.
    QByteArray text(const QList<UploadTaskPtr> &tasks, bool paused) const;
    // The file's text for the queue as told.
    QByteArray text(bool paused);

private:
    // Entries of consecutive tasks in queue order; a task that left keeps an empty entry until
    // the block is joined again. After a join each entry is a view into joined, so a task's
    // text is held once.
    struct Block {
        QList<quint64> ids;
        QList<QByteArray> entries;
        QByteArray joined; // the entries, comma-separated, as last joined
        bool dirty = true;
    };

    QByteArray head(bool paused) const;
    // Makes what was told; with a budget (ns), false when it did not fit in it.
    bool settle(qint64 budgetNs);
    void place(const UploadTask &task);
    void put(const UploadTask &task);
    void drop(quint64 id);
    std::vector<Block>::iterator blockOf(quint64 id);
    static void join(Block &block);
    // The file's pieces: its head, then the blocks' texts.
    QList<QByteArray> pieces(bool paused) const;
    void write(QList<QByteArray> pieces);

    std::vector<Block> m_blocks;
    QList<UploadTaskPtr> m_added; // told, not yet made from m_addedNext on
    qsizetype m_addedNext = 0;
    QHash<quint64, UploadTaskPtr> m_changed; // null: the task left
    QString m_filePath;
    QString m_server;
    QString m_user;
    std::unique_ptr<QThreadPool> m_writer;
};
