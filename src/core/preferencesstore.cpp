/*
 * Keeps the preferences as one JSON object in memory, loaded once by the constructor, with each
 * key stored under a fixed prefix. The plain setters change the object and rewrite the whole file
 * at once through QSaveFile. The *Soon setters turn the object into bytes right away and hand the
 * write to a one-thread pool. save first waits for that pool, so an older queued write cannot land
 * over a newer direct one.
 */
#include "preferencesstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>
#include <QThreadPool>
#include <QtDebug>

namespace {

// Added before every key on reads and writes. Entries in the file without it stay in m_entries and
// are written back, but no getter reaches them.
const QString kPrefix = QStringLiteral("kiruno.");

// One thread, so writes land in the order made; at exit it finishes what it holds.
struct Writer : QThreadPool {
    Writer() {
        setMaxThreadCount(1);
        setObjectName(QStringLiteral("kiruno-preferences"));
    }
};

// Made on the first saveSoon; waitForWrites checks exists() first, so waiting never creates the
// pool.
Q_GLOBAL_STATIC(Writer, writer)

bool write(const QString &path, const QByteArray &bytes) {
    const auto fail = [](const QString &reason) {
        qWarning("Error saving preferences to disk: %s", qUtf8Printable(reason));
        return false;
    };
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) return fail(QStringLiteral("cannot create folder ") + folder);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return fail(file.errorString());
    file.write(bytes);
    // commit() moves the finished temporary file over path, so a failed write leaves the old file
    // whole.
    if (!file.commit()) return fail(file.errorString());
    return true;
}

} // namespace

PreferencesStore::PreferencesStore(QString filePath) : m_filePath(std::move(filePath)) {
    QFile file(m_filePath);
    // A missing or unreadable file, or one whose text is not a JSON object, leaves the store
    // empty, and the next save overwrites it.
    if (!file.open(QIODevice::ReadOnly)) return;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    if (doc.isObject()) m_entries = doc.object();
}

std::optional<QString> PreferencesStore::getString(const QString &key) const {
    const QJsonValue value = m_entries.value(kPrefix + key);
    // A value of another type reads as absent, like a missing key.
    if (!value.isString()) return std::nullopt;
    return value.toString();
}

std::optional<bool> PreferencesStore::getBool(const QString &key) const {
    const QJsonValue value = m_entries.value(kPrefix + key);
    if (!value.isBool()) return std::nullopt;
    return value.toBool();
}

bool PreferencesStore::setString(const QString &key, const QString &value) {
    m_entries.insert(kPrefix + key, value);
    return save();
}

bool PreferencesStore::setBool(const QString &key, bool value) {
    m_entries.insert(kPrefix + key, value);
    return save();
}

bool PreferencesStore::remove(const QString &key) {
    m_entries.remove(kPrefix + key);
    return save();
}

bool PreferencesStore::save() {
    // A write still under way would land after this one.
    waitForWrites();
    return write(m_filePath, QJsonDocument(m_entries).toJson(QJsonDocument::Indented));
}

void PreferencesStore::setStringSoon(const QString &key, const QString &value) {
    m_entries.insert(kPrefix + key, value);
    saveSoon();
}

void PreferencesStore::setBoolSoon(const QString &key, bool value) {
    m_entries.insert(kPrefix + key, value);
    saveSoon();
}

void PreferencesStore::saveSoon() {
    // The bytes are made on the calling thread now, so later changes do not reach this write; a
    // failure is only logged.
    writer()->start([path = m_filePath,
                     bytes = QJsonDocument(m_entries).toJson(QJsonDocument::Indented)] {
        write(path, bytes);
    });
}

void PreferencesStore::waitForWrites() {
    if (writer.exists()) writer()->waitForDone();
}
