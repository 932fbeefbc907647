#include "uploadqueuestore.h"

#include "logcategories.h"
#include "uploadmanager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>

namespace {

constexpr int kVersion = 1;

QString stateName(UploadState state) {
    switch (state) {
    case UploadState::paused:
        return QStringLiteral("paused");
    case UploadState::error:
        return QStringLiteral("error");
    default:
        return QStringLiteral("queued");
    }
}

UploadState stateFrom(const QString &name) {
    if (name == QLatin1String("paused")) return UploadState::paused;
    if (name == QLatin1String("error")) return UploadState::error;
    return UploadState::queued;
}

// Times as milliseconds since the epoch: the exact instant, compared as such at the next start.
QJsonValue msecs(const QDateTime &time) {
    return time.isValid() ? QJsonValue(double(time.toMSecsSinceEpoch())) : QJsonValue();
}

QDateTime timeFrom(const QJsonValue &value) {
    return value.isDouble() ? QDateTime::fromMSecsSinceEpoch(qint64(value.toDouble()))
                            : QDateTime();
}

bool keeps(UploadState state) {
    return state == UploadState::queued || state == UploadState::running ||
           state == UploadState::paused || state == UploadState::error;
}

} // namespace

UploadQueueStore::UploadQueueStore(QString filePath, QString server, QString user)
    : m_filePath(std::move(filePath)), m_server(std::move(server)), m_user(std::move(user)) {}

UploadQueueStore::Loaded UploadQueueStore::load() const {
    Loaded out;
    QFile file(m_filePath);
    if (!file.open(QIODevice::ReadOnly)) return out;
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    if (root.value(QStringLiteral("version")).toInt() != kVersion ||
        root.value(QStringLiteral("server")).toString() != m_server ||
        root.value(QStringLiteral("user")).toString() != m_user) {
        // Someone else's queue, or one this version cannot read: nothing of it goes on.
        remove();
        return out;
    }
    out.paused = root.value(QStringLiteral("paused")).toBool();
    const QJsonArray tasks = root.value(QStringLiteral("tasks")).toArray();
    out.tasks.reserve(tasks.size());
    for (const QJsonValue &value : tasks) {
        const QJsonObject o = value.toObject();
        auto task = std::make_shared<UploadTask>();
        task->localPath = o.value(QStringLiteral("localPath")).toString();
        task->name = o.value(QStringLiteral("name")).toString();
        task->remoteDir = o.value(QStringLiteral("remoteDir")).toString();
        task->size = qint64(o.value(QStringLiteral("size")).toDouble(-1));
        if (task->localPath.isEmpty() || task->name.isEmpty() || task->remoteDir.isEmpty() ||
            task->size < 0)
            continue;
        task->mtime = timeFrom(o.value(QStringLiteral("mtime")));
        task->diskSize = qint64(o.value(QStringLiteral("diskSize")).toDouble(-1));
        task->diskModified = timeFrom(o.value(QStringLiteral("diskModified")));
        task->state = stateFrom(o.value(QStringLiteral("state")).toString());
        task->message = o.value(QStringLiteral("message")).toString();
        const QJsonValue id = o.value(QStringLiteral("uploadId"));
        if (id.isString() && !id.toString().isEmpty()) {
            task->uploadId = id.toString();
            task->sent = std::clamp(qint64(o.value(QStringLiteral("sent")).toDouble()),
                                    qint64(0), task->size);
            task->chunkSize = qint64(o.value(QStringLiteral("chunkSize")).toDouble());
        }
        out.tasks.append(std::move(task));
    }
    return out;
}

bool UploadQueueStore::save(const QList<UploadTaskPtr> &tasks, bool paused) const {
    QJsonArray list;
    for (const UploadTaskPtr &task : tasks) {
        if (!keeps(task->state)) continue;
        QJsonObject o{
            {QStringLiteral("localPath"), task->localPath},
            {QStringLiteral("name"), task->name},
            {QStringLiteral("remoteDir"), task->remoteDir},
            {QStringLiteral("size"), double(task->size)},
            {QStringLiteral("mtime"), msecs(task->mtime)},
            {QStringLiteral("diskSize"), double(task->diskSize)},
            {QStringLiteral("diskModified"), msecs(task->diskModified)},
            {QStringLiteral("state"), stateName(task->state)},
        };
        if (task->state == UploadState::error)
            o.insert(QStringLiteral("message"), task->message);
        if (task->uploadId) {
            o.insert(QStringLiteral("uploadId"), *task->uploadId);
            o.insert(QStringLiteral("sent"), double(task->sent));
            o.insert(QStringLiteral("chunkSize"), double(task->chunkSize));
        }
        list.append(o);
    }
    const QJsonObject root{{QStringLiteral("version"), kVersion},
                           {QStringLiteral("server"), m_server},
                           {QStringLiteral("user"), m_user},
                           {QStringLiteral("paused"), paused},
                           {QStringLiteral("tasks"), list}};
    const QString folder = QFileInfo(m_filePath).absolutePath();
    QSaveFile file(m_filePath);
    if (!QDir().mkpath(folder) || !file.open(QIODevice::WriteOnly)) {
        qCWarning(lcUploads) << "upload queue not saved:" << file.errorString();
        return false;
    }
    file.write(QJsonDocument(root).toJson(QJsonDocument::Compact));
    if (!file.commit()) {
        qCWarning(lcUploads) << "upload queue not saved:" << file.errorString();
        return false;
    }
    return true;
}

void UploadQueueStore::remove() const {
    QFile::remove(m_filePath);
}
