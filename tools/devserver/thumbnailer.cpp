/*
 * Produces a JPEG preview no larger than edge on either side. It looks first in a disk cache whose
 * key hashes the path, modification time, size and edge, so a changed file or another edge misses
 * the cache and is decoded again.
 */
#include "thumbnailer.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QSaveFile>

namespace devserver {

QByteArray Thumbnailer::thumb(const QString &filePath, int edge) const {
    const QFileInfo info(filePath);
    const QByteArray key = QCryptographicHash::hash(
        (filePath + "|" + QString::number(info.lastModified().toMSecsSinceEpoch()) + "|" +
         QString::number(info.size()) + "|" + QString::number(edge))
            .toUtf8(),
        QCryptographicHash::Sha1);
    const QString cached = m_cacheDir + "/" + QString::fromLatin1(key.toHex()) + ".jpg";
    QFile hit(cached);
    if (hit.open(QIODevice::ReadOnly)) return hit.readAll();

    QImageReader reader(filePath);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    // Setting a scaled size lets the decoder shrink while reading; images already within edge are
    // read at full size.
    if (full.isValid() && (full.width() > edge || full.height() > edge))
        reader.setScaledSize(full.scaled(edge, edge, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull()) return {};
    // Checked again after reading, in case the reader returned a larger image than asked.
    if (image.width() > edge || image.height() > edge)
        image = image.scaled(edge, edge, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // JPEG has no alpha: put transparent images on white rather than black.
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    {
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
    }
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    if (!flat.save(&buffer, "JPEG", 85)) return {};
    QDir().mkpath(m_cacheDir);
    // QSaveFile keeps a partly written file from appearing under the cached name; if the cache
    // write fails the thumbnail is still returned.
    QSaveFile save(cached);
    if (save.open(QIODevice::WriteOnly)) {
        save.write(out);
        save.commit();
    }
    return out;
}

} // namespace devserver
