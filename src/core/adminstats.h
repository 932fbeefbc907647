/*
 * Declares a thin view over the server's statistics answer. raw holds the whole JSON object, each
 * const accessor reads one member of it when called, and fromJson only wraps the object.
 */
#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

// Server statistics; members are read on demand from the whole answer.
struct AdminStats {
    QJsonObject raw;

    QString version() const;
    QString hostname() const;
    QString os() const;
    QString arch() const;
    qint64 cpus() const;
    qint64 uptime() const;
    qint64 memory() const;
    QString dataDir() const;
    bool ffmpeg() const;
    QStringList urls() const;
    qint64 users() const;
    qint64 sessions() const;
    qint64 shares() const;
    qint64 files() const;
    qint64 folders() const;
    qint64 storageUsed() const;
    qint64 storageTrash() const;
    qint64 diskTotal() const;
    qint64 diskFree() const;

    static AdminStats fromJson(const QJsonObject &json);
};
