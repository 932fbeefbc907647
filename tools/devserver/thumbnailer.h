#pragma once

#include <QByteArray>
#include <QString>

namespace devserver {

// JPEG previews of images scaled to fit an edge, cached on disk by file, time and size.
class Thumbnailer {
public:
    explicit Thumbnailer(QString cacheDir) : m_cacheDir(std::move(cacheDir)) {}
    // Empty when the file cannot be decoded as an image.
    QByteArray thumb(const QString &filePath, int edge) const;

private:
    QString m_cacheDir;
};

} // namespace devserver
