#pragma once

#include "apiclient.h"
#include "entry.h"
#include "uploadqueuestore.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <QHash>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>

// paused: waiting until the queue is resumed; unfinished, like queued.
enum class UploadState { queued, running, done, error, canceled, paused };

// The cancellation token of one run of a task.
struct UploadRun {
    bool cancelled = false;
    bool paused = false; // cancelled by a pause: the task goes on later from the server's offset
    bool landed = false; // paused, but the server had taken the whole file by then
};

// One file to upload. Owned by the manager's list; screens keep a shared pointer only to
// show it and to hand it back to cancel or retry.
struct UploadTask {
    quint64 id = 0; // unique per process, for views that find a task again after a wait
    QString localPath;
    QString name;
    QString remoteDir;
    qint64 size = 0;
    QDateTime mtime; // invalid: none
    QString conflict = QStringLiteral("rename");
    UploadState state = UploadState::queued;
    qint64 sent = 0;
    QString message;
    std::optional<QString> uploadId;
    qint64 chunkSize = 0; // of uploadId's upload, as the server asked; 0: the largest
    std::optional<Entry> entry;
    bool skipped = false;
    QDateTime startedAt;
    std::shared_ptr<UploadRun> runToken;
    // What the file looked like at enqueue; a change during the upload ends the task.
    qint64 diskSize = -1;
    QDateTime diskModified;

    double progress() const;
    double speed(const QDateTime &now = QDateTime::currentDateTimeUtc()) const;
};

using UploadTaskPtr = std::shared_ptr<UploadTask>;

QString uploadStatusText(const UploadTask &task);

// A file as the caller found it on disk, ready to queue.
struct UploadSource {
    QString localPath;
    QString name;
    qint64 size = 0;
    QDateTime mtime; // invalid: none
    QString remoteDir{}; // for enqueue(files) alone: the folder that receives this file
};

// What enqueueFiles did with the paths it was given.
struct EnqueuedFiles {
    int queued = 0;
    QStringList skipped; // names of folders and of files missing or unreadable
};

// The process-wide upload queue: at most two uploads at a time, each sent in chunks through
// the server's resumable protocol, with retries, offset recovery, cancel and retry.
// Its bookkeeping is kept as tasks change, so a queue of many thousand files costs the same per
// file as a short one: counts and byte sums, the next queued task and the lookup by id.
class UploadManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(int activeCount READ activeCount NOTIFY changed)
    Q_PROPERTY(double overallProgress READ overallProgress NOTIFY changed)
    Q_PROPERTY(int taskCount READ taskCount NOTIFY changed)
    Q_PROPERTY(bool paused READ paused NOTIFY changed)

public:
    static UploadManager *instance();

    void setClient(std::shared_ptr<ApiClient> client);
    std::shared_ptr<ApiClient> client() const { return m_client; }

    void enqueue(QString localPath, QString name, QString remoteDir, qint64 size, QDateTime mtime);
    // Queues the files in order with one notification for the lot. The size and time are
    // taken as what the file looks like now: a change during the upload ends its task.
    void enqueue(const QList<UploadSource> &files, const QString &remoteDir);
    // The same, each file into its own remoteDir.
    void enqueue(const QList<UploadSource> &files);
    // Looks at local files (one stat each, a long list away from the GUI thread) and queues
    // the readable ones in order into remoteDir. Tasks are queued in the order of the calls:
    // a file enqueued while these are being looked at comes after them all. Ends once every
    // one of them is looked at; a reset (sign-out) meanwhile drops them all, and it answers
    // nothing queued.
    QCoro::Task<EnqueuedFiles> enqueueFiles(QStringList localPaths, QString remoteDir);
    void cancel(const UploadTaskPtr &task);
    void retry(const UploadTaskPtr &task);
    Q_INVOKABLE void clearFinished();
    // Cancels and forgets every task and drops the client; sends nothing to the server. The
    // queue kept on disk is forgotten too.
    void reset();

    // Pausing stops every upload: queued ones wait, a running one stops after its chunk in
    // flight and later goes on from the offset the server confirms. Files queued meanwhile
    // wait too. Kept across restarts with the queue.
    Q_INVOKABLE void pauseAll();
    Q_INVOKABLE void resumeAll();
    bool paused() const { return m_paused; }

    // Keeps the unfinished queue in filePath for this server and user from now on, and takes
    // back what was kept there for them (someone else's queue is removed). Tasks resume from
    // the offset their upload has on the server.
    void keepQueue(const QString &filePath, const QString &server, const QString &user);
    // Writes the kept queue now and returns once it is on disk (at exit, and for tests).
    void saveQueue();
    // Where the folders of a folder upload are made on the server, for pages that show them.
    void announceFolder(const QString &path) { emit folderCreated(path); }

    const QList<UploadTaskPtr> &tasks() const { return m_tasks; }
    UploadTaskPtr task(quint64 id) const;
    int taskCount() const { return int(m_tasks.size()); }
    // Queued or running.
    int activeCount() const { return m_activeCount; }
    // Done, failed or cancelled: there to clear.
    int finishedCount() const { return int(m_tasks.size()) - m_activeCount; }
    double overallProgress() const;
    int runningCount() const { return m_runningCount; }

    // For views that address tasks by id.
    Q_INVOKABLE void cancelId(quint64 id);
    Q_INVOKABLE void retryId(quint64 id);

signals:
    // The counts or the overall progress changed.
    void changed();
    // The last `count` tasks of tasks() are new.
    void tasksAdded(int count);
    // One task's state, progress or message changed.
    void taskChanged(const UploadTaskPtr &task);
    // Tasks left the list (cleared or reset).
    void tasksRemoved();
    // Every task that reaches done through a run.
    void completed(UploadTaskPtr task);
    // A folder upload made this folder on the server (or found it there).
    void folderCreated(const QString &path);

public:
    ~UploadManager() override;

private:
    using QObject::QObject;

    // Tasks made off the GUI thread for the files [from, to) of a call, and the names skipped.
    struct Made {
        QList<UploadTaskPtr> tasks;
        QStringList skipped;
    };
    using Maker = std::function<Made(qsizetype from, qsizetype to)>;
    // A call's files on their way to the queue. Calls are served in order: one that is
    // still being made holds up the calls after it.
    struct Waiting {
        QList<UploadTaskPtr> ready; // made, not yet queued
        qsizetype next = 0;
        bool complete = false; // every file of the call is in ready
        bool dropped = false;  // reset meanwhile
    };

    // A task as enqueue makes it, before it has an id and a place in the queue.
    static UploadTaskPtr makeTask(QString localPath, QString name, QString remoteDir, qint64 size,
                                  QDateTime mtime);
    // The tasks of the readable files among paths [from, to), made on any thread.
    static Made lookAt(const QStringList &paths, qsizetype from, qsizetype to,
                       const QString &remoteDir);
    void append(const UploadTaskPtr &task);
    void enqueueSources(const QList<UploadSource> &files, const QString *remoteDir);
    // Queues made tasks now, or after the calls still waiting.
    void enqueueMade(QList<UploadTaskPtr> tasks);
    // Makes a long call's tasks on the worker thread, a chunk at a time, and queues each chunk
    // as it comes: how many were queued and the names skipped.
    QCoro::Task<EnqueuedFiles> makeAway(Maker make, qsizetype count);
    // Queues what waits, in order, for a few milliseconds; the rest in a later turn.
    void appendWaiting();
    void appendSoon();
    void pump();
    QCoro::Task<> run(UploadTaskPtr task);
    QCoro::Task<> upload(UploadTaskPtr task, std::shared_ptr<UploadRun> token);
    // Every change of a task's state or sent bytes goes through these, so the sums stay true.
    void setState(UploadTask &task, UploadState state);
    void setSent(UploadTask &task, qint64 sent);
    void count(const UploadTask &task, int sign);
    void notify(const UploadTaskPtr &task);
    void notifySoon(const UploadTaskPtr &task);
    QCoro::Task<> notifyAfterPause();
    // The task's state while the queue waits for a slot: queued, or paused while paused.
    UploadState waiting() const { return m_paused ? UploadState::paused : UploadState::queued; }
    // Where an interrupted upload stands on the server: its offset, or none when the server
    // no longer knows it.
    QCoro::Task<std::optional<qint64>> serverOffset(std::shared_ptr<ApiClient> client,
                                                    UploadTaskPtr task,
                                                    std::shared_ptr<UploadRun> token);
    // The kept queue is written a second after a change, once for a whole burst. The store
    // is told which task moved (a change of its state, offset or upload).
    void queueChanged(const UploadTask &task);
    void saveLater();
    void saveTimedOut();
    // Asks for a write of the kept queue, done away from this thread.
    void writeQueue();

    std::shared_ptr<ApiClient> m_client;
    // Calls not yet queued whole: a list of many thousand files is made into tasks on the
    // worker thread and queued as its chunks come, so the window keeps drawing.
    std::deque<std::shared_ptr<Waiting>> m_waiting;
    bool m_appendDue = false;
    QList<UploadTaskPtr> m_tasks;
    QHash<quint64, UploadTaskPtr> m_byId;
    // Queued tasks by id, which is enqueue order: the oldest is first.
    std::map<quint64, UploadTaskPtr> m_queued;
    // Tasks whose progress changed since the last paused notification.
    QList<UploadTaskPtr> m_progressed;
    int m_activeCount = 0;
    qint64 m_totalBytes = 0;     // of every task that is not failed or cancelled
    qint64 m_confirmedBytes = 0; // of those, confirmed by the server
    int m_runningCount = 0;
    bool m_notifyPending = false;
    bool m_pumping = false;
    bool m_paused = false;
    std::unique_ptr<UploadQueueStore> m_store;
    bool m_saveDirty = false;
    QTimer *m_saveTimer = nullptr; // running: a write happened within the last second
    quint64 m_nextId = 1;
};

Q_DECLARE_METATYPE(UploadTaskPtr)
