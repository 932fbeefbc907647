#include "uploadmanager.h"

#include "async.h"
#include "formatting.h"
#include "json.h"
#include "logcategories.h"
#include "paths.h"
#include "waits.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <chrono>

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

bool active(UploadState state) {
    return state == UploadState::queued || state == UploadState::running;
}

// Fire and forget: the answer does not matter.
void cancelQuietly(const std::shared_ptr<ApiClient> &client, const QString &id) {
    spawn(client->uploadCancel(id), [](const QString &failure) {
        qCDebug(lcUploads) << "cancel of an upload failed:" << failure;
    });
}

QCoro::Task<> notifyAfterPause(UploadManager *manager, bool *pending) {
    // The manager lives until the process ends, so the raw pointers stay valid.
    try {
        co_await Waits::instance()->wait(200ms);
    } catch (...) {
    }
    *pending = false;
    emit manager->changed();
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
    return info.exists() && info.size() == task.diskSize && info.size() == task.size &&
           info.lastModified() == task.diskModified;
}

} // namespace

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
    }
    return {};
}

UploadManager *UploadManager::instance() {
    static UploadManager *const manager = new UploadManager;
    return manager;
}

void UploadManager::setClient(std::shared_ptr<ApiClient> client) {
    m_client = std::move(client);
    emit changed();
}

void UploadManager::enqueue(QString localPath, QString name, QString remoteDir, qint64 size,
                            QDateTime mtime) {
    auto task = std::make_shared<UploadTask>();
    task->id = m_nextId++;
    task->localPath = std::move(localPath);
    task->name = std::move(name);
    task->remoteDir = std::move(remoteDir);
    task->size = size;
    task->mtime = std::move(mtime);
    const QFileInfo info(task->localPath);
    if (info.exists()) {
        task->diskSize = info.size();
        task->diskModified = info.lastModified();
    }
    qCDebug(lcUploads) << "queued" << task->id << task->name << task->size;
    m_tasks.append(task);
    notify();
    pump();
}

void UploadManager::cancel(const UploadTaskPtr &task) {
    if (!task || finished(task->state)) return;
    const bool wasQueued = task->state == UploadState::queued;
    task->state = UploadState::canceled;
    if (task->runToken) task->runToken->cancelled = true;
    if (task->uploadId && m_client) cancelQuietly(m_client, *task->uploadId);
    qCDebug(lcUploads) << "cancelled" << task->id;
    if (wasQueued) notify();
}

void UploadManager::retry(const UploadTaskPtr &task) {
    if (!task || (task->state != UploadState::error && task->state != UploadState::canceled))
        return;
    task->state = UploadState::queued;
    task->message.clear();
    task->sent = 0;
    task->uploadId.reset();
    notify();
    pump();
}

void UploadManager::clearFinished() {
    m_tasks.removeIf([](const UploadTaskPtr &t) { return finished(t->state); });
    notify();
}

void UploadManager::reset() {
    for (const UploadTaskPtr &task : std::as_const(m_tasks)) {
        if (active(task->state)) task->state = UploadState::canceled;
        if (task->runToken) task->runToken->cancelled = true;
    }
    m_tasks.clear();
    m_client.reset();
    notify();
}

UploadTaskPtr UploadManager::task(quint64 id) const {
    for (const UploadTaskPtr &t : m_tasks)
        if (t->id == id) return t;
    return {};
}

int UploadManager::activeCount() const {
    return int(std::count_if(m_tasks.begin(), m_tasks.end(),
                             [](const UploadTaskPtr &t) { return active(t->state); }));
}

double UploadManager::overallProgress() const {
    qint64 confirmed = 0;
    qint64 total = 0;
    for (const UploadTaskPtr &t : m_tasks) {
        if (t->state == UploadState::error || t->state == UploadState::canceled) continue;
        confirmed += t->state == UploadState::done ? t->size : t->sent;
        total += t->size;
    }
    if (total > 0) return double(confirmed) / double(total);
    return activeCount() > 0 ? 0.0 : 1.0;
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
    if (m_pumping) return;
    m_pumping = true;
    while (m_runningCount < 2) {
        const auto it = std::find_if(m_tasks.cbegin(), m_tasks.cend(), [](const UploadTaskPtr &t) {
            return t->state == UploadState::queued;
        });
        if (it == m_tasks.cend()) break;
        spawn(run(*it)); // ends the task in error itself; nothing escapes
    }
    m_pumping = false;
}

QCoro::Task<> UploadManager::run(UploadTaskPtr task) {
    auto token = std::make_shared<UploadRun>();
    task->runToken = token;
    ++m_runningCount;
    task->state = UploadState::running;
    task->startedAt = QDateTime::currentDateTime();
    task->sent = 0;
    qCDebug(lcUploads) << "started" << task->id;
    notify();

    bool ok = false;
    QString failure;
    try {
        co_await upload(task, token);
        ok = true;
    } catch (const std::exception &e) {
        // Fatal carries its text as what(), like every other failure.
        failure = errorText(e);
    } catch (...) {
        failure = QStringLiteral("Ошибка");
    }

    bool completedNow = false;
    if (!token->cancelled) {
        if (ok && task->state == UploadState::running) {
            task->state = UploadState::done;
            task->sent = task->size;
            completedNow = true;
        } else if (!ok && task->state != UploadState::canceled) {
            task->state = UploadState::error;
            task->message = failure;
        }
    }
    qCDebug(lcUploads) << "ended" << task->id << int(task->state) << failure;
    if (task->runToken == token) task->runToken.reset();
    --m_runningCount;
    if (completedNow) emit completed(task);
    notify();
    pump();
}

QCoro::Task<> UploadManager::upload(UploadTaskPtr task, std::shared_ptr<UploadRun> token) {
    // Our own copy: reset() may drop the manager's client while this run waits.
    const std::shared_ptr<ApiClient> client = m_client;
    if (!client) throw Fatal(QStringLiteral("Нет подключения к серверу"));
    if (!QFileInfo::exists(task->localPath))
        throw Fatal(QStringLiteral("Файл не найден на устройстве"));
    if (token->cancelled) co_return;

    const QString target = joinPath(task->remoteDir, task->name);
    const QJsonObject created = co_await client->uploadCreate(target, task->size, task->mtime);
    const QJsonValue createdId = created.value(QStringLiteral("id"));
    const bool createdDone = jsonBool(created.value(QStringLiteral("done")));
    if (token->cancelled) {
        if (createdId.isString() && !createdDone) cancelQuietly(client, createdId.toString());
        co_return;
    }
    if (createdDone) {
        const QJsonValue entry = created.value(QStringLiteral("entry"));
        if (entry.isObject()) task->entry = Entry::fromJson(entry.toObject());
        task->skipped = jsonBool(created.value(QStringLiteral("skipped")));
        co_return;
    }
    if (!createdId.isString())
        throw Fatal(QStringLiteral("Сервер не прислал идентификатор загрузки"));
    const QString uploadId = createdId.toString();
    task->uploadId = uploadId;
    qint64 offset = checkedOffset(jsonInt(created.value(QStringLiteral("offset"))), task->size);
    qint64 chunkSize = jsonInt(created.value(QStringLiteral("chunkSize")));
    if (chunkSize <= 0) chunkSize = kMaxChunk;
    chunkSize = std::min(chunkSize, kMaxChunk);

    QFile file(task->localPath);
    if (!file.open(QIODevice::ReadOnly)) throw Fatal(file.errorString());
    const FileCloser closer(file);
    int failures = 0;

    while (offset < task->size && !token->cancelled) {
        const qint64 n = std::min(chunkSize, task->size - offset);
        if (!unchangedOnDisk(*task))
            throw Fatal(QStringLiteral("Файл изменился во время загрузки"));
        if (!file.seek(offset)) throw Fatal(file.errorString());
        QByteArray bytes = file.read(n);
        if (file.error() != QFileDevice::NoError) throw Fatal(file.errorString());
        // Checked again after the read, so a change during it cannot slip through.
        if (bytes.isEmpty() || !unchangedOnDisk(*task))
            throw Fatal(QStringLiteral("Файл изменился во время загрузки"));
        const qint64 read = bytes.size();

        std::optional<ApiException> error;
        QJsonObject answer;
        try {
            answer = co_await client->uploadChunk(uploadId, offset, std::move(bytes));
        } catch (const ApiException &e) {
            error = e;
        }

        if (!error) {
            if (token->cancelled) co_return;
            // Without a number (missing, null) the answer names no offset: go on past the bytes
            // just sent; reading it as 0 would start the file over.
            const QJsonValue next = answer.value(QStringLiteral("offset"));
            const qint64 nextOffset =
                checkedOffset(next.isDouble() ? jsonInt(next) : offset + read, task->size);
            task->sent = nextOffset;
            if (!task->message.isEmpty()) task->message.clear();
            notifySoon();
            if (jsonBool(answer.value(QStringLiteral("done")))) {
                const QJsonValue entry = answer.value(QStringLiteral("entry"));
                if (entry.isObject()) task->entry = Entry::fromJson(entry.toObject());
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
            task->sent = offset;
            qCDebug(lcUploads) << "offset mismatch" << task->id << "resuming at" << offset;
            co_await Waits::instance()->wait(500ms);
            if (token->cancelled) co_return;
            continue;
        }

        ++failures;
        if (failures > kMaxFailures) throw *error;
        task->message = QStringLiteral("Связь прервалась, повторяю…");
        notify();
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
        task->sent = offset;
    }
}

void UploadManager::notify() {
    emit changed();
}

void UploadManager::notifySoon() {
    if (m_notifyPending) return;
    m_notifyPending = true;
    spawn(notifyAfterPause(this, &m_notifyPending));
}
