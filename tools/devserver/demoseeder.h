#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

namespace devserver {

class ServerContext;

// Fills a fresh data folder with a drive that looks lived in: folders, documents,
// a year and a half of photos, videos, trash, links, a second user and activity.
class DemoSeeder {
public:
    explicit DemoSeeder(ServerContext &context);
    void seed(const QString &username);

private:
    void writeFile(const QString &root, const QString &path, const QByteArray &data,
                   const QDateTime &mtime);
    void seedDocuments(const QString &root);
    void seedPhotos(const QString &root);
    void seedVideos(const QString &root);
    void seedTrash(const QString &username);
    void seedShares(const QString &username);
    void seedSecondUser();
    void seedHistory(const QString &username);
    QDateTime daysAgo(double days) const;

    static QByteArray zip(const QList<QPair<QString, QByteArray>> &files);
    static QByteArray pdf(const QString &title);
    static QByteArray photo(int seed, int width, int height);

    ServerContext &m_ctx;
    QDateTime m_now;
};

} // namespace devserver
