#include "uploadmanager.h"

#include "async.h"
#include "formatting.h"
#include "json.h"
#include "logcategories.h"
#include "offthread.h"
#include "paths.h"
#include "uploadqueuestore.h"
#include "waits.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <chrono>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

using namespace std::chrono_literals;

namespace {

constexpr qint64 kMaxChunk = 2 * 1024 * 1024;
constexpr int kMaxFailures = 6;

// A failure that ends the task at once, never retried.
class Fatal : public std::exception {
public:
    explicit Fatal(QString message) : m_message(std::move(message)), m_what(m_message.toUtf8()) {}
    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    QByteArray m_what;
};

// Closes the file on every way out of the upload loop, failures included.
class FileCloser {
public:
    explicit FileCloser(QFile &file) : m_file(file) {}
    ~FileCloser() { m_file.close(); }
    FileCloser(const FileCloser &) = delete;
    FileCloser &operator=(const FileCloser &) = delete;

private:
    QFile &m_file;
};

bool finished(UploadState state) {
    return state == UploadState::done || state == UploadState::error ||
           state == UploadState::canceled;
}

// Unfinished: a paused task is work still to do, like a queued one.
bool active(UploadState state) {
    return state == UploadState::queued || state == UploadState::running ||
           state == UploadState::paused;
}

const QString kRetryText = QStringLiteral("Связь прервалась, повторяю…");
const QString kChangedText = QStringLiteral("Файл изменился во время загрузки");
constexpr auto kSaveSpell = 1000ms;

// Fire and forget: the answer does not matter.
void cancelQuietly(const std::shared_ptr<ApiClient> &client, const QString &id) {
    spawn(client->uploadCancel(id), [](const QString &failure) {
        qCDebug(lcUploads) << "cancel of an upload failed:" << failure;
    });
}

// The server's word on where to go on; anything outside the file would mix or drop bytes.
qint64 checkedOffset(qint64 offset, qint64 size) {
    if (offset < 0 || offset > size)
        throw Fatal(QStringLiteral("Сервер прислал неверное смещение"));
    return offset;
}

// Size and time as at enqueue; the task's size too, so a file that changed before enqueue
// cannot end as a cut copy.
bool unchangedOnDisk(const UploadTask &task) {
    const QFileInfo info(task.localPath);
    // size() first: its one stat answers the other three questions too.
    return info.size() == task.diskSize && info.size() == task.size &&
           info.lastModified() == task.diskModified && info.exists();
}

// Reads a file's chunks. QIODevice::read asks the file system first whether the file is
// sequential (one more stat for every file of a long queue of small ones); reading through
// readData goes straight to the file at the position kept here.
class ChunkFile : public QFile {
public:
    using QFile::QFile;

    // Up to n bytes from offset; fewer at the end, empty on an error (see error()).
    QByteArray readChunk(qint64 offset, qint64 n) {
        if (offset != m_next && !seek(offset)) return {};
        QByteArray bytes(n, Qt::Uninitialized);
        qint64 got = 0;
        while (got < n) {
            const qint64 read = readData(bytes.data() + got, n - got);
            if (read <= 0) break;
            got += read;
        }
        bytes.truncate(got);
        m_next = offset + got;
        return bytes;
    }

private:
    qint64 m_next = 0;
};

// Up to this many files become tasks at once on the GUI thread; a longer call is made on the
// worker thread, a chunk at a time. Looking at a file on disk costs more than making its task.
constexpr qsizetype kMadeAtOnce = 1024;
constexpr qsizetype kLookedAtOnce = 256;
constexpr qsizetype kFirstChunk = 1024;
constexpr qsizetype kLargestChunk = 16384;

// The owner's read bit answers for the owner from the stat already made; anyone else asks the
// system, which looks the path up a second time.
bool readable(const QFileInfo &info) {
#ifdef Q_OS_UNIX
    // Asked once: a system call costs as much as the stat.
    static const uint me = ::geteuid();
    if (info.ownerId() == me && info.permission(QFile::ReadOwner)) return true;
#endif
    return info.isReadable();
}

} // namespace

// The size and time are what the file looks like now: a change before or during the upload
// ends the task.
UploadTaskPtr UploadManager::makeTask(QString localPath, QString name, QString remoteDir,
                                      qint64 size, QDateTime mtime) {
    auto task = std::make_shared<UploadTask>();
    task->localPath = std::move(localPath);
    task->name = std::move(name);
    task->remoteDir = std::move(remoteDir);
    task->size = size;
    task->diskSize = size;
    // Kept in UTC: the queue file, the create request and the checks after each read all
    // want the instant, which a local time works out anew every time it is asked.
    task->mtime = mtime.toUTC();
    task->diskModified = task->mtime;
    return task;
}

// One stat per file for the owner's files: folders and files missing or unreadable are
// skipped by name.
UploadManager::Made UploadManager::lookAt(const QStringList &paths, qsizetype from, qsizetype to,
                                          const QString &remoteDir) {
    Made made;
    made.tasks.reserve(to - from);
    for (qsizetype i = from; i < to; ++i) {
        const QString &path = paths.at(i);
        const QFileInfo info(path);
        if (!info.isFile() || !readable(info)) {
            made.skipped.append(info.fileName().isEmpty() ? path : info.fileName());
            continue;
        }
        // lastModified() is invalid when the file system cannot tell: the time is then absent.
        made.tasks.append(
            makeTask(path, info.fileName(), remoteDir, info.size(), info.lastModified()));
    }
    return made;
}

double UploadTask::progress() const {
    if (state == UploadState::done) return 1.0;
    if (size > 0) return std::clamp(double(sent) / double(size), 0.0, 1.0);
    return 0.0;
}

double UploadTask::speed(const QDateTime &now) const {
    if (state != UploadState::running || !startedAt.isValid()) return 0.0;
    const double elapsed = double(startedAt.msecsTo(now)) / 1000.0;
    if (elapsed > 0.5) return double(sent) / elapsed;
    return 0.0;
}

QString uploadStatusText(const UploadTask &task) {
    switch (task.state) {
    case UploadState::queued:
        return QStringLiteral("В очереди");
    case UploadState::running: {
        if (!task.message.isEmpty()) return task.message;
        QString text = fmtSize(task.sent) + QStringLiteral(" из ") + fmtSize(task.size);
        const double speed = task.speed();
        if (speed > 0)
            text += QStringLiteral(" · ") + fmtSize(qRound64(speed)) + QStringLiteral("/с");
        return text;
    }
    case UploadState::done:
        if (task.skipped) return QStringLiteral("Уже есть в кируно");
        return QStringLiteral("Готово · ") + fmtSize(task.size);
    case UploadState::error:
        return task.message.isEmpty() ? QStringLiteral("Ошибка") : task.message;
    case UploadState::canceled:
        return QStringLiteral("Отменено");
    case UploadState::paused:
        return QStringLiteral("Приостановлено");
    }
    return {};
}

UploadManager::~UploadManager() = default;

UploadManager *UploadManager::instance() {
    static UploadManager *const manager = new UploadManager;
    return manager;
}

void UploadManager::setClient(std::shared_ptr<ApiClient> client) {
    m_client = std::move(client);
    emit changed();
}

void UploadManager::append(const UploadTaskPtr &task) {
    qCDebug(lcUploads) << "queued" << task->id << task->name << task->size;
    m_tasks.append(task);
    m_byId.insert(task->id, task);
    if (task->state == UploadState::queued) m_queued.emplace_hint(m_queued.end(), task->id, task);
    count(*task, 1);
    if (m_store) m_store->added(task);
}

void UploadManager::enqueue(QString localPath, QString name, QString remoteDir, qint64 size,
                            QDateTime mtime) {
    UploadTaskPtr task = makeTask(std::move(localPath), std::move(name), std::move(remoteDir), size,
                                  std::move(mtime));
    // What the file looks like now, which may differ from what the caller saw.
    const QFileInfo info(task->localPath);
    task->diskSize = info.exists() ? info.size() : -1;
    task->diskModified = info.exists() ? info.lastModified().toUTC() : QDateTime();
    enqueueMade({std::move(task)});
}

void UploadManager::enqueue(const QList<UploadSource> &files, const QString &remoteDir) {
    enqueueSources(files, &remoteDir);
}

void UploadManager::enqueue(const QList<UploadSource> &files) {
    enqueueSources(files, nullptr);
}

void UploadManager::enqueueSources(const QList<UploadSource> &files, const QString *remoteDir) {
    if (files.isEmpty()) return;
    std::optional<QString> dir;
    if (remoteDir) dir = *remoteDir;
    Maker make = [files, dir](qsizetype from, qsizetype to) {
        Made made;
        made.tasks.reserve(to - from);
        for (qsizetype i = from; i < to; ++i) {
            const UploadSource &file = files.at(i);
            // The size and time the caller saw are what the file must still look like.
            made.tasks.append(makeTask(file.localPath, file.name, dir ? *dir : file.remoteDir,
                                       file.size, file.mtime));
        }
        return made;
    };
    if (files.size() <= kMadeAtOnce) {
        enqueueMade(make(0, files.size()).tasks);
        return;
    }
    spawn(makeAway(std::move(make), files.size()));
}

QCoro::Task<EnqueuedFiles> UploadManager::enqueueFiles(QStringList localPaths, QString remoteDir) {
    const qsizetype n = localPaths.size();
    Maker make = [paths = std::move(localPaths), dir = std::move(remoteDir)](
                     qsizetype from, qsizetype to) { return lookAt(paths, from, to, dir); };
    if (n < kLookedAtOnce) {
        Made made = make(0, n);
        EnqueuedFiles done{int(made.tasks.size()), std::move(made.skipped)};
        enqueueMade(std::move(made.tasks));
        co_return done;
    }
    co_return co_await makeAway(std::move(make), n);
}

void UploadManager::enqueueMade(QList<UploadTaskPtr> tasks) {
    if (tasks.isEmpty()) return;
    auto made = std::make_shared<Waiting>();
    made->ready = std::move(tasks);
    made->complete = true;
    m_waiting.push_back(std::move(made));
    // At once unless calls before it are still on their way.
    appendWaiting();
}

QCoro::Task<EnqueuedFiles> UploadManager::makeAway(Maker make, qsizetype count) {
    auto waiting = std::make_shared<Waiting>();
    m_waiting.push_back(waiting);
    m_tasks.reserve(m_tasks.size() + count);
    m_byId.reserve(m_byId.size() + count);
    EnqueuedFiles done;
    // Small chunks first, so the first rows show at once; then larger ones, so the rows are
    // inserted a few times in all (a view redraws what it shows after every insert).
    qsizetype handed = 0;
    qsizetype chunk = kFirstChunk;
    const auto start = [&] {
        const qsizetype from = handed;
        handed = std::min(count, from + chunk);
        chunk = std::min(chunk * 2, kLargestChunk);
        return QtConcurrent::run(offThreadPool(),
                                 [make, from, to = handed] { return make(from, to); });
    };
    // The worker makes the next chunk while this thread queues the last one.
    QFuture<Made> current = start();
    for (;;) {
        const bool more = handed < count;
        QFuture<Made> following;
        if (more) following = start();
        Made made = co_await current;
        // The manager lives until the process ends; a reset meanwhile dropped this call, and
        // what of it was queued went with the sign-in.
        if (waiting->dropped) co_return {};
        done.queued += int(made.tasks.size());
        done.skipped += made.skipped;
        waiting->ready += std::move(made.tasks);
        if (!more) break;
        appendWaiting();
        current = following;
    }
    waiting->complete = true;
    appendWaiting();
    co_return done;
}

void UploadManager::appendWaiting() {
    // About half a frame's worth of work per turn; the clock is read every few hundred files.
    constexpr qint64 kSliceNs = 8'000'000;
    constexpr int kCheckEvery = 512;
    m_appendDue = false;
    QElapsedTimer spent;
    spent.start();
    int added = 0;
    bool late = false;
    while (!m_waiting.empty() && !late) {
        Waiting &call = *m_waiting.front();
        while (call.next < call.ready.size()) {
            UploadTaskPtr task = std::move(call.ready[call.next++]);
            task->id = m_nextId++;
            task->state = waiting();
            append(task);
            ++added;
            if (added % kCheckEvery == 0 && spent.nsecsElapsed() > kSliceNs) {
                late = true;
                break;
            }
        }
        if (call.next < call.ready.size()) break;
        if (!call.complete) {
            // The rest of this call is still being made; the calls after it wait for it.
            call.ready.clear();
            call.next = 0;
            break;
        }
        m_waiting.pop_front();
    }
    if (late) appendSoon();
    if (added == 0) return;
    emit tasksAdded(added);
    emit changed();
    saveLater();
    pump();
}

void UploadManager::appendSoon() {
    if (m_appendDue) return;
    m_appendDue = true;
    QTimer::singleShot(0, this, [this] {
        if (m_appendDue) appendWaiting();
    });
}

void UploadManager::cancel(const UploadTaskPtr &task) {
    if (!task || finished(task->state)) return;
    setState(*task, UploadState::canceled);
    if (task->runToken) task->runToken->cancelled = true;
    if (task->uploadId && m_client) cancelQuietly(m_client, *task->uploadId);
    qCDebug(lcUploads) << "cancelled" << task->id;
    // The counts change now; a running task's run ends later on its own.
    notify(task);
}

void UploadManager::retry(const UploadTaskPtr &task) {
    if (!task || (task->state != UploadState::error && task->state != UploadState::canceled))
        return;
    setSent(*task, 0);
    task->message.clear();
    task->uploadId.reset();
    setState(*task, waiting());
    notify(task);
    pump();
}

void UploadManager::clearFinished() {
    if (finishedCount() == 0) return;
    m_tasks.removeIf([this](const UploadTaskPtr &t) {
        if (!finished(t->state)) return false;
        count(*t, -1);
        m_byId.remove(t->id);
        // Failed tasks are the finished ones the kept queue holds.
        if (m_store && t->state == UploadState::error) m_store->removed(t->id);
        return true;
    });
    m_progressed.removeIf([](const UploadTaskPtr &t) { return finished(t->state); });
    emit tasksRemoved();
    emit changed();
    saveLater();
}

void UploadManager::reset() {
    for (const std::shared_ptr<Waiting> &call : m_waiting)
        call->dropped = true;
    m_waiting.clear();
    m_appendDue = false;
    for (const UploadTaskPtr &task : std::as_const(m_tasks)) {
        if (active(task->state)) task->state = UploadState::canceled;
        if (task->runToken) task->runToken->cancelled = true;
    }
    m_tasks.clear();
    m_byId.clear();
    m_queued.clear();
    m_progressed.clear();
    m_activeCount = 0;
    m_totalBytes = 0;
    m_confirmedBytes = 0;
    m_client.reset();
    m_paused = false;
    // The queue kept on disk belonged to the sign-in that ended.
    if (m_store) m_store->remove();
    m_store.reset();
    m_saveDirty = false;
    if (m_saveTimer) m_saveTimer->stop();
    emit tasksRemoved();
    emit changed();
}

UploadTaskPtr UploadManager::task(quint64 id) const {
    return m_byId.value(id);
}

double UploadManager::overallProgress() const {
    if (m_totalBytes > 0) return double(m_confirmedBytes) / double(m_totalBytes);
    return m_activeCount > 0 ? 0.0 : 1.0;
}

void UploadManager::count(const UploadTask &task, int sign) {
    if (active(task.state)) m_activeCount += sign;
    if (task.state == UploadState::error || task.state == UploadState::canceled) return;
    m_totalBytes += sign * task.size;
    m_confirmedBytes += sign * (task.state == UploadState::done ? task.size : task.sent);
}

void UploadManager::setState(UploadTask &task, UploadState state) {
    if (task.state == state) return;
    count(task, -1);
    if (task.state == UploadState::queued) m_queued.erase(task.id);
    task.state = state;
    if (state == UploadState::queued) m_queued.emplace(task.id, m_byId.value(task.id));
    count(task, 1);
    queueChanged(task);
}

void UploadManager::setSent(UploadTask &task, qint64 sent) {
    count(task, -1);
    task.sent = sent;
    count(task, 1);
    queueChanged(task);
}

void UploadManager::cancelId(quint64 id) {
    cancel(task(id));
}

void UploadManager::retryId(quint64 id) {
    retry(task(id));
}

void UploadManager::pump() {
    // A run that ends without waiting calls pump again from inside this loop; the loop
    // looks again anyway, and this keeps the stack flat for a long queue.
    if (m_pumping || m_paused) return;
    m_pumping = true;
    while (m_runningCount < 2 && !m_queued.empty()) {
        // A task resumed while its paused run still waits for its chunk goes on once that
        // run ended: two runs of one upload would send the same bytes twice.
        auto next = m_queued.begin();
        while (next != m_queued.end() && next->second->runToken && next->second->runToken->paused)
            ++next;
        if (next == m_queued.end()) break;
        // run() takes it out of the queued set before it first waits.
        spawn(run(next->second)); // ends the task in error itself; nothing escapes
    }
    m_pumping = false;
}

QCoro::Task<> UploadManager::run(UploadTaskPtr task) {
    auto token = std::make_shared<UploadRun>();
    task->runToken = token;
    ++m_runningCount;
    // An upload the server already holds part of goes on from there.
    if (!task->uploadId) setSent(*task, 0);
    setState(*task, UploadState::running);
    // In UTC: a local time costs a time-zone conversion now and another for every speed.
    task->startedAt = QDateTime::currentDateTimeUtc();
    qCDebug(lcUploads) << "started" << task->id;

    bool ok = false;
    QString failure;
    try {
        // Its first request is on its way before the screens hear that it runs.
        QCoro::Task<> uploading = upload(task, token);
        notify(task);
        co_await std::move(uploading);
        ok = true;
    } catch (const std::exception &e) {
        // Fatal carries its text as what(), like every other failure.
        failure = errorText(e);
    } catch (...) {
        failure = QStringLiteral("Ошибка");
    }

    bool completedNow = false;
    // The server took the whole file while a pause was on its way: it is done all the same.
    const bool landed = ok && token->landed &&
                        (task->state == UploadState::paused || task->state == UploadState::queued);
    if (!token->cancelled || landed) {
        if (ok && (task->state == UploadState::running || landed)) {
            setSent(*task, task->size);
            setState(*task, UploadState::done);
            completedNow = true;
        } else if (!ok && task->state != UploadState::canceled) {
            task->message = failure;
            setState(*task, UploadState::error);
        }
    }
    qCDebug(lcUploads) << "ended" << task->id << int(task->state) << failure;
    if (task->runToken == token) task->runToken.reset();
    --m_runningCount;
    // The next file's first request goes out before anyone hears of this one's end.
    pump();
    if (completedNow) emit completed(task);
    notify(task);
}

QCoro::Task<> UploadManager::upload(UploadTaskPtr task, std::shared_ptr<UploadRun> token) {
    // Our own copy: reset() may drop the manager's client while this run waits.
    const std::shared_ptr<ApiClient> client = m_client;
    if (!client) throw Fatal(QStringLiteral("Нет подключения к серверу"));
    // Opened before the create, so a file that is gone or unreadable leaves nothing behind on
    // the server; the open also tells whether the file is there, without a stat of its own.
    ChunkFile file(task->localPath);
    // Unbuffered: each chunk is read straight into its own bytes, with nothing read ahead.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        if (file.error() == QFileDevice::OpenError && !QFileInfo::exists(task->localPath))
            throw Fatal(QStringLiteral("Файл не найден на устройстве"));
        throw Fatal(file.errorString());
    }
    const FileCloser closer(file);
    if (token->cancelled) co_return;

    QString uploadId;
    qint64 offset = 0;
    qint64 chunkSize = 0;
    if (task->uploadId) {
        // An upload begun before a pause or a restart: the file must still be the one whose
        // bytes the server holds.
        if (!unchangedOnDisk(*task)) throw Fatal(kChangedText);
        const std::optional<qint64> known = co_await serverOffset(client, task, token);
        if (token->cancelled) co_return;
        if (known) {
            uploadId = *task->uploadId;
            offset = checkedOffset(*known, task->size);
            chunkSize = task->chunkSize;
            setSent(*task, offset);
            if (!task->message.isEmpty()) task->message.clear();
            notify(task);
        } else {
            // The server forgot it (expired or finished and gone): start anew.
            qCDebug(lcUploads) << "upload unknown to the server, starting anew" << task->id;
            task->uploadId.reset();
            setSent(*task, 0);
        }
    }

    if (uploadId.isEmpty()) {
        const QString target = joinPath(task->remoteDir, task->name);
        const UploadAnswer created = co_await client->uploadCreate(target, task->size, task->mtime);
        const auto takeEntry = [&] {
            if (created.entry) task->entry = created.entry;
            task->skipped = created.skipped;
        };
        if (token->cancelled) {
            if (token->paused && created.done) {
                takeEntry();
                token->landed = true;
            } else if (token->paused && created.id) {
                // Kept for the resume, which goes on with this upload.
                task->uploadId = created.id;
                task->chunkSize = created.chunkSize;
                queueChanged(*task);
            } else if (created.id && !created.done) {
                cancelQuietly(client, *created.id);
            }
            co_return;
        }
        if (created.done) {
            takeEntry();
            co_return;
        }
        if (!created.id)
            throw Fatal(QStringLiteral("Сервер не прислал идентификатор загрузки"));
        uploadId = *created.id;
        task->uploadId = uploadId;
        chunkSize = created.chunkSize;
        task->chunkSize = chunkSize;
        offset = checkedOffset(created.offset.value_or(0), task->size);
        // Kept with the queue: after a crash the upload goes on from the server's offset.
        queueChanged(*task);
    }
    if (chunkSize <= 0) chunkSize = kMaxChunk;
    chunkSize = std::min(chunkSize, kMaxChunk);

    int failures = 0;

    while (offset < task->size && !token->cancelled) {
        const qint64 n = std::min(chunkSize, task->size - offset);
        QByteArray bytes = file.readChunk(offset, n);
        if (file.error() != QFileDevice::NoError) throw Fatal(file.errorString());
        // Checked after the read: a change before or during it moves the time or the size.
        if (bytes.isEmpty() || !unchangedOnDisk(*task)) throw Fatal(kChangedText);
        const qint64 read = bytes.size();

        std::optional<ApiException> error;
        UploadAnswer answer;
        try {
            answer = co_await client->uploadChunk(uploadId, offset, std::move(bytes));
        } catch (const ApiException &e) {
            error = e;
        }

        if (!error) {
            if (token->cancelled && !token->paused) co_return;
            // Without a number (missing, null) the answer names no offset: go on past the bytes
            // just sent; reading it as 0 would start the file over.
            const qint64 nextOffset = checkedOffset(answer.offset.value_or(offset + read), task->size);
            setSent(*task, nextOffset);
            if (token->cancelled) {
                // Paused while this chunk was on its way: what it carried is kept.
                if (answer.done) {
                    if (answer.entry) task->entry = std::move(answer.entry);
                    token->landed = true;
                }
                co_return;
            }
            if (!task->message.isEmpty()) task->message.clear();
            notifySoon(task);
            if (answer.done) {
                if (answer.entry) task->entry = std::move(answer.entry);
                co_return;
            }
            offset = nextOffset;
            failures = 0;
            continue;
        }

        if (token->cancelled) co_return;
        const int status = error->status();
        if (status == 401 || status == 403 || status == 404 || status == 413 || status == 507)
            throw *error;
        std::optional<qint64> bodyOffset;
        if (error->body() && error->body()->contains(QStringLiteral("offset"))) {
            const QJsonValue value = error->body()->value(QStringLiteral("offset"));
            if (value.isDouble()) bodyOffset = jsonInt(value);
        }

        if (error->code() == QLatin1String("offset_mismatch") && bodyOffset) {
            offset = checkedOffset(*bodyOffset, task->size);
            setSent(*task, offset);
            qCDebug(lcUploads) << "offset mismatch" << task->id << "resuming at" << offset;
            co_await Waits::instance()->wait(500ms);
            if (token->cancelled) co_return;
            continue;
        }

        ++failures;
        if (failures > kMaxFailures) throw *error;
        task->message = kRetryText;
        notify(task);
        const auto pause = std::chrono::milliseconds(std::min(1 << failures, 30) * 1000);
        qCDebug(lcUploads) << "chunk failed" << task->id << status << error->code() << "retry"
                           << failures << "after" << pause.count() << "ms";
        co_await Waits::instance()->wait(pause);
        if (token->cancelled) co_return;

        if (bodyOffset) {
            offset = checkedOffset(*bodyOffset, task->size);
        } else {
            std::optional<qint64> known;
            bool gone = false;
            try {
                known = co_await client->uploadOffset(uploadId);
            } catch (const ApiException &e) {
                gone = e.status() == 404;
            }
            if (gone) throw Fatal(QStringLiteral("Загрузка устарела, начните заново"));
            if (known) offset = checkedOffset(*known, task->size);
        }
        if (token->cancelled) co_return;
        setSent(*task, offset);
    }
}

QCoro::Task<std::optional<qint64>> UploadManager::serverOffset(std::shared_ptr<ApiClient> client,
                                                               UploadTaskPtr task,
                                                               std::shared_ptr<UploadRun> token) {
    const QString uploadId = *task->uploadId;
    int failures = 0;
    for (;;) {
        std::optional<ApiException> error;
        try {
            co_return co_await client->uploadOffset(uploadId);
        } catch (const ApiException &e) {
            error = e;
        }
        if (error->status() == 404) co_return std::nullopt;
        const int status = error->status();
        if (status == 401 || status == 403 || ++failures > kMaxFailures) throw *error;
        task->message = kRetryText;
        notify(task);
        co_await Waits::instance()->wait(std::chrono::milliseconds(std::min(1 << failures, 30) * 1000));
        if (token->cancelled) co_return std::nullopt;
    }
}

void UploadManager::pauseAll() {
    if (m_paused) return;
    m_paused = true;
    for (const UploadTaskPtr &task : std::as_const(m_tasks)) {
        if (task->state == UploadState::running) {
            // The run stops after its chunk in flight; the upload stays on the server.
            if (task->runToken) {
                task->runToken->cancelled = true;
                task->runToken->paused = true;
            }
            task->message.clear();
        } else if (task->state != UploadState::queued) {
            continue;
        }
        setState(*task, UploadState::paused);
        emit taskChanged(task);
    }
    qCDebug(lcUploads) << "paused";
    emit changed();
    writeQueue();
}

void UploadManager::resumeAll() {
    if (!m_paused) return;
    m_paused = false;
    for (const UploadTaskPtr &task : std::as_const(m_tasks)) {
        if (task->state != UploadState::paused) continue;
        setState(*task, UploadState::queued);
        emit taskChanged(task);
    }
    qCDebug(lcUploads) << "resumed";
    emit changed();
    writeQueue();
    pump();
}

void UploadManager::keepQueue(const QString &filePath, const QString &server,
                              const QString &user) {
    if (m_saveTimer) m_saveTimer->stop();
    m_store = std::make_unique<UploadQueueStore>(filePath, server, user);
    UploadQueueStore::Loaded kept = m_store->load();
    for (const UploadTaskPtr &task : std::as_const(m_tasks))
        m_store->added(task);
    if (!m_saveTimer) {
        m_saveTimer = new QTimer(this);
        m_saveTimer->setSingleShot(true);
        m_saveTimer->setInterval(kSaveSpell);
        connect(m_saveTimer, &QTimer::timeout, this, &UploadManager::saveTimedOut);
        // A normal exit keeps the latest offsets.
        if (QCoreApplication *app = QCoreApplication::instance())
            connect(app, &QCoreApplication::aboutToQuit, this, [this] {
                if (m_saveDirty) saveQueue();
            });
    }
    if (kept.paused) m_paused = true;
    if (kept.tasks.isEmpty()) {
        if (kept.paused) emit changed();
        return;
    }
    m_tasks.reserve(m_tasks.size() + kept.tasks.size());
    for (const UploadTaskPtr &task : std::as_const(kept.tasks)) {
        task->id = m_nextId++;
        if (task->state != UploadState::error) task->state = waiting();
        append(task);
    }
    qCDebug(lcUploads) << "took back" << kept.tasks.size() << "kept uploads";
    emit tasksAdded(int(kept.tasks.size()));
    emit changed();
    pump();
}

void UploadManager::queueChanged(const UploadTask &task) {
    if (!m_store) return;
    // A task that already left the queue (a run ending after a clear) is not the store's.
    if (const UploadTaskPtr kept = m_byId.value(task.id)) m_store->changed(kept);
    saveLater();
}

void UploadManager::saveLater() {
    if (!m_store) return;
    m_saveDirty = true;
    // One write for a burst of changes: never one per chunk of every running upload.
    if (!m_saveTimer->isActive()) m_saveTimer->start();
}

void UploadManager::saveTimedOut() {
    if (!m_saveDirty || !m_store) return;
    // A long queue's entries are made over a few turns, so the window keeps drawing.
    if (m_store->saveSoon(m_paused)) {
        m_saveDirty = false;
        return;
    }
    QTimer::singleShot(0, this, [this] {
        if (m_saveDirty && !m_saveTimer->isActive()) saveTimedOut();
    });
}

void UploadManager::writeQueue() {
    if (!m_store) return;
    m_saveDirty = false;
    m_saveTimer->stop();
    m_store->save(m_paused);
}

void UploadManager::saveQueue() {
    if (!m_store) return;
    writeQueue();
    m_store->flush();
}

void UploadManager::notify(const UploadTaskPtr &task) {
    emit taskChanged(task);
    emit changed();
}

// Progress is told at most every 200 ms: a chunk answer can come far more often.
void UploadManager::notifySoon(const UploadTaskPtr &task) {
    if (!m_progressed.contains(task)) m_progressed.append(task);
    if (m_notifyPending) return;
    m_notifyPending = true;
    spawn(notifyAfterPause());
}

QCoro::Task<> UploadManager::notifyAfterPause() {
    // The manager lives until the process ends.
    try {
        co_await Waits::instance()->wait(200ms);
    } catch (...) {
    }
    m_notifyPending = false;
    const QList<UploadTaskPtr> progressed = std::exchange(m_progressed, {});
    for (const UploadTaskPtr &task : progressed)
        emit taskChanged(task);
    emit changed();
}
