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
#include <charconv>
#include <string>
#include <utility>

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
    // In UTC, as the queue keeps its times: the instant without a local conversion.
    return value.isDouble() ? QDateTime::fromMSecsSinceEpoch(qint64(value.toDouble()), Qt::UTC)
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
    // first: nothing of the object is written yet.
    // Into a std::string: its appends are inline, where each of QByteArray's is a call.
    explicit Writer(std::string &out, bool first = true) : m_out(out), m_first(first) {}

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
            m_out.append(utf8.constData(), size_t(utf8.size()));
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
    void number(qint64 value) {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        m_out.append(digits, end - digits);
    }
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
    std::string &m_out;
    bool m_first;
};

// Entries per block: a save joins the blocks it touched, each a fraction of a millisecond.
constexpr qsizetype kBlock = 512;

// An entry is what never changes for its task, then what moves from its state on.
const QByteArray kStateKey = QByteArrayLiteral(",\"state\":\"");

void appendMoving(std::string &out, const UploadTask &task) {
    Writer e(out, false);
    e.key("state").raw("\"");
    out += stateName(task.state);
    out += '"';
    if (task.state == UploadState::error) e.key("message").text(task.message);
    if (task.uploadId) {
        e.key("uploadId").text(*task.uploadId);
        e.key("sent").number(task.sent);
        e.key("chunkSize").number(task.chunkSize);
    }
    e.close();
}

QByteArray entryText(const UploadTask &task) {
    std::string out;
    // Room for the whole entry at once: the texts' UTF-8, the keys and the numbers.
    out.reserve(size_t(3 * (task.localPath.size() + task.name.size() + task.remoteDir.size()) + 256));
    Writer e(out);
    e.open();
    e.key("localPath").text(task.localPath);
    e.key("name").text(task.name);
    e.key("remoteDir").text(task.remoteDir);
    e.key("size").number(task.size);
    e.key("mtime").time(task.mtime);
    e.key("diskSize").number(task.diskSize);
    e.key("diskModified").time(task.diskModified);
    appendMoving(out, task);
    return QByteArray(out.data(), qsizetype(out.size()));
}

// A moved task's entry from its last one: the paths, times and sizes are kept as written (a
// quote inside a text is escaped, so the first state key is the entry's own).
QByteArray movedText(const QByteArray &last, const UploadTask &task) {
    const qsizetype fixed = last.indexOf(kStateKey);
    if (fixed < 0) return entryText(task);
    std::string out;
    out.reserve(size_t(fixed) + 128);
    out.append(last.constData(), size_t(fixed));
    appendMoving(out, task);
    return QByteArray(out.data(), qsizetype(out.size()));
}

// The head, then the entries' texts comma-separated in any number of pieces.
bool writeFile(const QString &path, const QList<QByteArray> &pieces) {
    QSaveFile file(path);
    bool ok = QDir().mkpath(QFileInfo(path).absolutePath()) && file.open(QIODevice::WriteOnly);
    for (qsizetype i = 0; ok && i < pieces.size(); ++i) {
        if (i > 1) ok = file.write(",", 1) == 1;
        const QByteArray &piece = pieces.at(i);
        ok = ok && file.write(piece) == piece.size();
    }
    if (!ok || file.write("]}", 2) != 2 || !file.commit()) {
        qCWarning(lcUploads) << "upload queue not saved:" << file.errorString();
        return false;
    }
    return true;
}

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

void UploadQueueStore::added(const UploadTaskPtr &task) {
    m_added.append(task);
}

void UploadQueueStore::changed(const UploadTaskPtr &task) {
    m_changed.insert(task->id, task);
}

void UploadQueueStore::removed(quint64 id) {
    m_changed.insert(id, nullptr);
}

QByteArray UploadQueueStore::head(bool paused) const {
    std::string out;
    Writer w(out);
    w.open();
    w.key("version").number(kVersion);
    w.key("server").text(m_server);
    w.key("user").text(m_user);
    w.key("paused").boolean(paused);
    w.key("tasks").raw("[");
    return QByteArray(out.data(), qsizetype(out.size()));
}

bool UploadQueueStore::settle(qint64 budgetNs) {
    QElapsedTimer spent;
    spent.start();
    // The clock is read every few dozen entries.
    int made = 0;
    const auto late = [&] {
        return budgetNs >= 0 && ++made % 64 == 0 && spent.nsecsElapsed() > budgetNs;
    };
    // Added before changed: a task that left right after it came is dropped again.
    while (m_addedNext < m_added.size()) {
        place(*m_added.at(m_addedNext++));
        if (late()) return false;
    }
    m_added.clear();
    m_addedNext = 0;
    for (auto it = m_changed.begin(); it != m_changed.end();) {
        if (it.value())
            place(*it.value());
        else
            drop(it.key());
        it = m_changed.erase(it);
        if (late()) return false;
    }
    for (auto it = m_blocks.begin(); it != m_blocks.end();) {
        if (!it->dirty) {
            ++it;
            continue;
        }
        if (budgetNs >= 0 && spent.nsecsElapsed() > budgetNs) return false;
        join(*it);
        it = it->ids.isEmpty() ? m_blocks.erase(it) : std::next(it);
    }
    return true;
}

void UploadQueueStore::place(const UploadTask &task) {
    if (keeps(task.state))
        put(task);
    else
        drop(task.id);
}

std::vector<UploadQueueStore::Block>::iterator UploadQueueStore::blockOf(quint64 id) {
    // The first block that reaches id; none are empty.
    return std::lower_bound(m_blocks.begin(), m_blocks.end(), id,
                            [](const Block &block, quint64 id) { return block.ids.constLast() < id; });
}

void UploadQueueStore::put(const UploadTask &task) {
    const quint64 id = task.id;
    if (m_blocks.empty() || id > m_blocks.back().ids.constLast()) {
        // The common case: a task at the queue's end.
        if (m_blocks.empty() || m_blocks.back().ids.size() >= kBlock) m_blocks.emplace_back();
        Block &block = m_blocks.back();
        block.ids.append(id);
        block.entries.append(entryText(task));
        block.dirty = true;
        return;
    }
    const auto it = blockOf(id);
    Block &block = *it;
    const qsizetype at = std::lower_bound(block.ids.cbegin(), block.ids.cend(), id) -
                         block.ids.cbegin();
    block.dirty = true;
    if (at < block.ids.size() && block.ids.at(at) == id) {
        block.entries[at] = movedText(block.entries.at(at), task);
        return;
    }
    // A task back in the queue (a retry) at its old place.
    block.ids.insert(at, id);
    block.entries.insert(at, entryText(task));
    if (block.ids.size() <= 2 * kBlock) return;
    Block second;
    second.ids = block.ids.sliced(kBlock);
    second.entries.reserve(block.ids.size() - kBlock);
    // Copies: the views point into the first block's text, which is joined anew.
    for (qsizetype i = kBlock; i < block.entries.size(); ++i)
        second.entries.append(QByteArray(block.entries.at(i).constData(), block.entries.at(i).size()));
    block.ids.resize(kBlock);
    block.entries.resize(kBlock);
    m_blocks.insert(it + 1, std::move(second));
}

void UploadQueueStore::drop(quint64 id) {
    if (m_blocks.empty() || id > m_blocks.back().ids.constLast()) return;
    const auto it = blockOf(id);
    Block &block = *it;
    const qsizetype at = std::lower_bound(block.ids.cbegin(), block.ids.cend(), id) -
                         block.ids.cbegin();
    if (at == block.ids.size() || block.ids.at(at) != id) return;
    // Left empty until the block is joined: the queue's oldest go first, and taking each out
    // at once would move the rest of its block every time.
    block.entries[at] = QByteArray();
    block.dirty = true;
}

void UploadQueueStore::join(Block &block) {
    // Out with the entries of tasks that left (emptied), in one pass.
    qsizetype kept = 0;
    for (qsizetype i = 0; i < block.entries.size(); ++i) {
        if (block.entries.at(i).isEmpty()) continue;
        if (kept != i) {
            block.ids[kept] = block.ids.at(i);
            block.entries[kept] = std::move(block.entries[i]);
        }
        ++kept;
    }
    block.ids.resize(kept);
    block.entries.resize(kept);
    qsizetype size = block.entries.size();
    for (const QByteArray &entry : std::as_const(block.entries))
        size += entry.size();
    QByteArray text;
    text.reserve(size);
    for (qsizetype i = 0; i < block.entries.size(); ++i) {
        if (i > 0) text += ',';
        text += block.entries.at(i);
    }
    // Each entry now reads from the joined text; the old text and the fresh entries go.
    qsizetype at = 0;
    for (QByteArray &entry : block.entries) {
        const qsizetype n = entry.size();
        entry = QByteArray::fromRawData(text.constData() + at, n);
        at += n + 1;
    }
    block.joined = std::move(text);
    block.dirty = false;
}

QList<QByteArray> UploadQueueStore::pieces(bool paused) const {
    QList<QByteArray> out;
    out.reserve(qsizetype(m_blocks.size()) + 1);
    out.append(head(paused));
    for (const Block &block : m_blocks)
        out.append(block.joined);
    return out;
}

void UploadQueueStore::write(QList<QByteArray> pieces) {
    m_writer->start([path = m_filePath, pieces = std::move(pieces)] { writeFile(path, pieces); });
}

QByteArray UploadQueueStore::text(const QList<UploadTaskPtr> &tasks, bool paused) const {
    QList<QByteArray> out{head(paused)};
    for (const UploadTaskPtr &task : tasks)
        if (keeps(task->state)) out.append(entryText(*task));
    return joined(out);
}

QByteArray UploadQueueStore::text(bool paused) {
    settle(-1);
    return joined(pieces(paused));
}

void UploadQueueStore::save(bool paused) {
    settle(-1);
    write(pieces(paused));
}

bool UploadQueueStore::saveSoon(bool paused) {
    constexpr qint64 kBudgetNs = 20'000'000;
    if (!settle(kBudgetNs)) return false;
    write(pieces(paused));
    return true;
}

void UploadQueueStore::save(const QList<UploadTaskPtr> &tasks, bool paused) {
    QList<QByteArray> out{head(paused)};
    for (const UploadTaskPtr &task : tasks)
        if (keeps(task->state)) out.append(entryText(*task));
    write(std::move(out));
}

void UploadQueueStore::remove() {
    m_writer->start([path = m_filePath] { QFile::remove(path); });
}
