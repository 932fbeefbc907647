#include "uploadqueuestore.h"

#include "logcategories.h"
#include "uploadmanager.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QThreadPool>

#include <algorithm>

namespace {

constexpr int kVersion = 1;

const char *stateName(UploadState state) {
    switch (state) {
    case UploadState::paused:
        return "paused";
    case UploadState::error:
        return "error";
    default:
        return "queued";
    }
}

UploadState stateFrom(const QString &name) {
    if (name == QLatin1String("paused")) return UploadState::paused;
    if (name == QLatin1String("error")) return UploadState::error;
    return UploadState::queued;
}

QDateTime timeFrom(const QJsonValue &value) {
    return value.isDouble() ? QDateTime::fromMSecsSinceEpoch(qint64(value.toDouble()))
                            : QDateTime();
}

bool keeps(UploadState state) {
    return state == UploadState::queued || state == UploadState::running ||
           state == UploadState::paused || state == UploadState::error;
}

// A queue of many thousand files is written every second while it runs: the text is put
// together by hand, without a QJsonObject per task.
class Writer {
public:
    explicit Writer(QByteArray &out) : m_out(out) {}

    Writer &key(const char *name) {
        m_out += m_first ? "\"" : ",\"";
        m_first = false;
        m_out += name;
        m_out += "\":";
        return *this;
    }
    void text(const QString &value) {
        m_out += '"';
        const QByteArray utf8 = value.toUtf8();
        const auto plain = [](char c) {
            return c != '"' && c != '\\' && static_cast<unsigned char>(c) >= 0x20;
        };
        if (std::all_of(utf8.cbegin(), utf8.cend(), plain)) {
            m_out += utf8;
            m_out += '"';
            return;
        }
        for (const char c : utf8) {
            const auto u = static_cast<unsigned char>(c);
            if (c == '"' || c == '\\') {
                m_out += '\\';
                m_out += c;
            } else if (u < 0x20) {
                static const char hex[] = "0123456789abcdef";
                m_out += "\\u00";
                m_out += hex[u >> 4];
                m_out += hex[u & 15];
            } else {
                m_out += c;
            }
        }
        m_out += '"';
    }
    void number(qint64 value) { m_out += QByteArray::number(value); }
    // Milliseconds since the epoch: the exact instant, compared as such at the next start.
    void time(const QDateTime &value) {
        if (value.isValid())
            number(value.toMSecsSinceEpoch());
        else
            m_out += "null";
    }
    void boolean(bool value) { m_out += value ? "true" : "false"; }
    void raw(const char *value) { m_out += value; }
    void open() {
        m_out += '{';
        m_first = true;
    }
    void close() { m_out += '}'; }

private:
    QByteArray &m_out;
    bool m_first = true;
};

bool writeFile(const QString &path, const QByteArray &bytes) {
    QSaveFile file(path);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !file.open(QIODevice::WriteOnly) ||
        file.write(bytes) != bytes.size() || !file.commit()) {
        qCWarning(lcUploads) << "upload queue not saved:" << file.errorString();
        return false;
    }
    return true;
}

} // namespace

UploadQueueStore::UploadQueueStore(QString filePath, QString server, QString user)
    : m_filePath(std::move(filePath)), m_server(std::move(server)), m_user(std::move(user)),
      m_writer(std::make_unique<QThreadPool>()) {
    m_writer->setMaxThreadCount(1); // one after another, in order
    m_writer->setObjectName(QStringLiteral("kiruno-queue-writer"));
}

UploadQueueStore::~UploadQueueStore() {
    flush();
}

void UploadQueueStore::flush() {
    m_writer->waitForDone();
}

UploadQueueStore::Loaded UploadQueueStore::load() {
    Loaded out;
    QFile file(m_filePath);
    if (!file.open(QIODevice::ReadOnly)) return out;
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    if (root.value(QStringLiteral("version")).toInt() != kVersion ||
        root.value(QStringLiteral("server")).toString() != m_server ||
        root.value(QStringLiteral("user")).toString() != m_user) {
        // Someone else's queue, or one this version cannot read: nothing of it goes on.
        // No write of this store is pending yet, so it goes at once.
        QFile::remove(m_filePath);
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

std::optional<QList<QByteArray>> UploadQueueStore::pieces(const QList<UploadTaskPtr> &tasks,
                                                          bool paused, qint64 budgetNs) {
    QElapsedTimer spent;
    spent.start();
    bool late = false;
    ++m_round;
    QList<QByteArray> out;
    out.reserve(tasks.size() + 1);
    QByteArray head;
    Writer w(head);
    w.open();
    w.key("version").number(kVersion);
    w.key("server").text(m_server);
    w.key("user").text(m_user);
    w.key("paused").boolean(paused);
    w.key("tasks").raw("[");
    out.append(head);
    for (const UploadTaskPtr &task : tasks) {
        if (!keeps(task->state)) continue;
        Entry &entry = m_entries[task->id];
        const bool error = task->state == UploadState::error;
        if (entry.state != int(task->state) || entry.sent != task->sent ||
            entry.chunkSize != task->chunkSize || entry.uploadId != task->uploadId ||
            (error && entry.message != task->message)) {
            if (late || (budgetNs >= 0 && spent.nsecsElapsed() > budgetNs)) {
                // Made in a later turn; the rest of this pass only marks what is kept.
                late = true;
                entry.round = m_round;
                continue;
            }
            entry.state = int(task->state);
            entry.sent = task->sent;
            entry.chunkSize = task->chunkSize;
            entry.uploadId = task->uploadId;
            entry.message = error ? task->message : QString();
            entry.text.clear();
            Writer e(entry.text);
            e.open();
            e.key("localPath").text(task->localPath);
            e.key("name").text(task->name);
            e.key("remoteDir").text(task->remoteDir);
            e.key("size").number(task->size);
            e.key("mtime").time(task->mtime);
            e.key("diskSize").number(task->diskSize);
            e.key("diskModified").time(task->diskModified);
            e.key("state").raw("\"");
            entry.text += stateName(task->state);
            entry.text += '"';
            if (error) e.key("message").text(task->message);
            if (task->uploadId) {
                e.key("uploadId").text(*task->uploadId);
                e.key("sent").number(task->sent);
                e.key("chunkSize").number(task->chunkSize);
            }
            e.close();
        }
        entry.round = m_round;
        out.append(entry.text);
    }
    // Tasks that ended or left the queue since.
    if (late) return std::nullopt;
    if (m_entries.size() > out.size() - 1)
        m_entries.removeIf([round = m_round](const auto &it) { return it.value().round != round; });
    return out;
}

namespace {

QByteArray joined(const QList<QByteArray> &pieces) {
    qsizetype size = 2;
    for (const QByteArray &piece : pieces)
        size += piece.size() + 1;
    QByteArray out;
    out.reserve(size);
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i > 1) out += ',';
        out += pieces.at(i);
    }
    out += "]}";
    return out;
}

} // namespace

QByteArray UploadQueueStore::text(const QList<UploadTaskPtr> &tasks, bool paused) {
    return joined(*pieces(tasks, paused));
}

void UploadQueueStore::save(const QList<UploadTaskPtr> &tasks, bool paused) {
    m_writer->start(
        [path = m_filePath, parts = *pieces(tasks, paused)] { writeFile(path, joined(parts)); });
}

bool UploadQueueStore::saveSoon(const QList<UploadTaskPtr> &tasks, bool paused) {
    constexpr qint64 kBudgetNs = 20'000'000;
    std::optional<QList<QByteArray>> parts = pieces(tasks, paused, kBudgetNs);
    if (!parts) return false;
    m_writer->start([path = m_filePath, parts = std::move(*parts)] { writeFile(path, joined(parts)); });
    return true;
}

void UploadQueueStore::remove() {
    m_writer->start([path = m_filePath] { QFile::remove(path); });
}
