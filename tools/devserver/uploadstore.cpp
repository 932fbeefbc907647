/*
 * Holds uploads in progress in a hash by id, each with a ".part" temp file in one folder, and a
 * bounded record of finished uploads. create makes the temp file up front, remove and removeUser
 * delete it unless told otherwise, and markFinished keeps only the latest 1000 finished ids.
 */
#include "uploadstore.h"

#include "secrets.h"

#include <QDir>
#include <QFile>

namespace devserver {

UploadStore::UploadStore(QString folder) : m_folder(std::move(folder)) {}

void UploadStore::reset() {
    for (const Upload &u : std::as_const(m_uploads))
        QFile::remove(u.tempPath);
    m_uploads.clear();
    // The whole folder is then wiped and recreated, which also removes temp files the hash does
    // not list.
    QDir(m_folder).removeRecursively();
    QDir().mkpath(m_folder);
}

UploadStore::Upload *UploadStore::create(const QString &username, const QString &path, qint64 size,
                                         const QDateTime &mtime, const QString &conflict,
                                         qint64 chunkSize) {
    Upload u;
    u.id = Secrets::randomId();
    u.username = username;
    u.path = path;
    u.size = size;
    u.mtime = mtime;
    u.conflict = conflict;
    u.chunkSize = chunkSize;
    u.tempPath = m_folder + "/" + u.id + ".part";
    QFile temp(u.tempPath);
    // Opening creates an empty temp file for later appends; on failure nothing is registered and
    // null is returned.
    if (!temp.open(QIODevice::WriteOnly)) return nullptr;
    // The pointer points into the hash and can become invalid after a later insert or remove.
    return &*m_uploads.insert(u.id, u);
}

UploadStore::Upload *UploadStore::find(const QString &id) {
    auto it = m_uploads.find(id);
    return it == m_uploads.end() ? nullptr : &*it;
}

void UploadStore::remove(const QString &id, bool deleteTemp) {
    auto it = m_uploads.find(id);
    if (it == m_uploads.end()) return;
    if (deleteTemp) QFile::remove(it->tempPath);
    m_uploads.erase(it);
}

void UploadStore::removeUser(const QString &username) {
    for (auto it = m_uploads.begin(); it != m_uploads.end();) {
        if (it->username == username) {
            QFile::remove(it->tempPath);
            it = m_uploads.erase(it);
        } else {
            ++it;
        }
    }
}

void UploadStore::markFinished(const QString &id, const Finished &finished) {
    m_finished.insert(id, finished);
    m_finishedOrder.append(id);
    // Once more than 1000 are kept, the oldest finished ids are forgotten first.
    while (m_finishedOrder.size() > 1000)
        m_finished.remove(m_finishedOrder.takeFirst());
}

const UploadStore::Finished *UploadStore::finished(const QString &id) const {
    const auto it = m_finished.constFind(id);
    return it == m_finished.cend() ? nullptr : &*it;
}

qint64 UploadStore::pendingBytes(const QString &username) const {
    qint64 total = 0;
    // Counts the declared sizes of the user's open uploads, not the bytes received so far.
    for (const Upload &u : m_uploads)
        if (u.username == username) total += u.size;
    return total;
}

} // namespace devserver
