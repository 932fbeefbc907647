#pragma once

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace devserver {

// Resumable uploads in progress; their bytes grow in temp files outside every drive.
class UploadStore {
public:
    struct Upload {
        QString id;
        QString username;
        QString path; // target server path as asked
        qint64 size = 0;
        QDateTime mtime; // invalid: keep the time of arrival
        QString conflict;
        qint64 offset = 0;
        qint64 chunkSize = 0;
        QString tempPath;
    };

    explicit UploadStore(QString folder);

    // Removes leftovers of an earlier run: their clients were told nothing survives.
    void reset();
    Upload *create(const QString &username, const QString &path, qint64 size,
                   const QDateTime &mtime, const QString &conflict, qint64 chunkSize);
    Upload *find(const QString &id);
    void remove(const QString &id, bool deleteTemp = true);
    void removeUser(const QString &username);
    qint64 pendingBytes(const QString &username) const;

    // Finished uploads stay known for a while, so a client whose last answer was lost
    // learns that everything arrived instead of starting over.
    struct Finished {
        QString username;
        qint64 size = 0;
        QJsonObject entry;
    };
    void markFinished(const QString &id, const Finished &finished);
    const Finished *finished(const QString &id) const;

private:
    QString m_folder;
    QHash<QString, Upload> m_uploads;
    QHash<QString, Finished> m_finished;
    QList<QString> m_finishedOrder;
};

} // namespace devserver
