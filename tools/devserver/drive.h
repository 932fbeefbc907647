#pragma once

#include <QFileInfo>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace devserver {

// One user's files: a folder on disk addressed by "/"-rooted server paths.
class Drive {
public:
    struct Item {
        QString path; // server path
        QFileInfo info;
    };

    explicit Drive(QString root);

    const QString &root() const { return m_root; }

    // "/"-rooted and without empty or "." parts; nothing when the path could leave the drive.
    static std::optional<QString> normalize(const QString &path);
    static bool validName(const QString &name);
    static QString parentOf(const QString &path);
    static QString baseName(const QString &path);
    static QString join(const QString &folder, const QString &name);
    // "name (n).ext"; a name without extension or with only a leading dot gets it at the end.
    static QString numberedName(const QString &name, int n);
    static QString mimeOf(const QString &name);
    // The same answer, kept per extension: for long listings, as its first use reads every
    // type of the database.
    static QString mimeOfByExtension(const QString &name);
    static bool canThumb(const QString &mime);
    static QString isoTime(const QDateTime &t);
    static QJsonObject entryJson(const QString &path, const QFileInfo &info);

    QString diskPath(const QString &serverPath) const;
    bool exists(const QString &serverPath) const;
    QJsonObject entry(const QString &serverPath) const;
    // A free server path next to the given one: itself, else "name (1).ext", "name (2).ext", ...
    QString freePath(const QString &serverPath) const;
    QList<Item> children(const QString &serverPath) const;
    // Every file and folder below the root, depth first.
    void walk(const std::function<void(const Item &)> &visit) const;
    qint64 usage() const;
    static qint64 sizeOnDisk(const QString &diskPath);
    static bool copyTree(const QString &from, const QString &to);

private:
    QString m_root;
};

} // namespace devserver
