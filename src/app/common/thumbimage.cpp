/*
 * Shows a picture fetched from a URL, cropped to fill its box and optionally rounded. Once the
 * component is complete, a new source or decode width cancels the request in flight, then either
 * takes a cached image or starts a network request. The reply is decoded on the offThreadPool
 * threads, and the result is cached and handed to setImage. updatePaintNode redraws into a fresh
 * texture only when m_stale is set. The generation counter, raised on every cancel, drops decodes
 * of superseded requests.
 */
#include "common/thumbimage.h"

#include "offthread.h"

#include <QBuffer>
#include <QCache>
#include <QFutureWatcher>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPainterPath>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QtMath>
#include <QSGImageNode>

namespace {

// Decoded pictures by address and width, so grids scrolling back do not fetch again.
// Cost in KiB; 32 MiB in all: more than a full screen of a large grid, while a timeline of tens of
// thousands of photos stays bounded.
QCache<QString, QImage> &cache() {
    static QCache<QString, QImage> c(32 * 1024);
    return c;
}

// The width leads, so one address decoded at two widths makes two entries, e.g. "256 " followed by
// the source.
QString cacheKey(const QString &source, int width) {
    return QString::number(width) + u' ' + source;
}

} // namespace

ThumbImage::ThumbImage(QQuickItem *parent) : QQuickItem(parent) {
    setFlag(ItemHasContents);
}

ThumbImage::~ThumbImage() {
    cancel();
}

void ThumbImage::setSource(const QString &source) {
    if (source == m_source) return;
    m_source = source;
    emit sourceChanged();
    // Before completion, componentComplete loads once with every property set, so setting source
    // and width together does not fetch twice.
    if (isComponentComplete()) load();
}

void ThumbImage::setDecodeWidth(int width) {
    if (width == m_decodeWidth) return;
    m_decodeWidth = width;
    emit decodeWidthChanged();
    if (isComponentComplete()) load();
}

void ThumbImage::setRadius(qreal radius) {
    if (qFuzzyCompare(radius, m_radius)) return;
    m_radius = radius;
    emit radiusChanged();
    redraw();
}

void ThumbImage::componentComplete() {
    QQuickItem::componentComplete();
    load();
}

void ThumbImage::cancel() {
    // Raising the generation first makes any decode still running for the old reply arrive unused.
    ++m_generation;
    if (QNetworkReply *reply = m_reply) {
        m_reply = nullptr;
        // Disconnected before abort, so the aborted reply's finished signal never reaches
        // finished().
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void ThumbImage::load() {
    cancel();
    if (m_source.isEmpty()) {
        setImage({});
        setStatus(Null);
        return;
    }
    if (const QImage *cached = cache().object(cacheKey(m_source, m_decodeWidth))) {
        setImage(*cached);
        setStatus(Ready);
        return;
    }
    QQmlEngine *engine = qmlEngine(this);
    QNetworkAccessManager *manager = engine ? engine->networkAccessManager() : nullptr;
    // Without a QML engine there is no network manager, so the item reports Error and keeps
    // whatever it already showed.
    if (!manager) {
        setStatus(Error);
        return;
    }
    m_reply = manager->get(QNetworkRequest(QUrl(m_source)));
    connect(m_reply, &QNetworkReply::finished, this, &ThumbImage::finished);
    // The previous picture stays on screen until this one is decoded.
    setStatus(Loading);
}

void ThumbImage::finished() {
    QNetworkReply *reply = m_reply;
    if (!reply || reply != sender()) return;
    m_reply = nullptr;
    reply->deleteLater();
    const int httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A status of 0 (no HTTP, as for a local file) passes. Any HTTP status outside 200–299, such
    // as 404, counts as a failure even with no network error.
    if (reply->error() != QNetworkReply::NoError || (httpStatus != 0 && httpStatus / 100 != 2)) {
        decoded({});
        return;
    }
    // Decoding a screenful of pictures takes longer than a frame: it runs on the worker thread
    // and only the newest request's picture is taken.
    const quint64 generation = m_generation;
    // The watcher is a child of this item, so destroying the item also destroys a pending watcher
    // and its callback.
    auto *watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation == m_generation) decoded(watcher->result());
    });
    watcher->setFuture(
        QtConcurrent::run(offThreadPool(), &ThumbImage::decode, reply->readAll(), m_decodeWidth));
}

void ThumbImage::decoded(const QImage &image) {
    if (image.isNull()) {
        setImage({});
        setStatus(Error);
        return;
    }
    // The cache owns the copy. A 200×150 ARGB32 picture is 120000 bytes, so its cost is 117; the
    // cost is at least 1, so tiny pictures still count.
    cache().insert(cacheKey(m_source, m_decodeWidth), new QImage(image),
                   qMax(1, int(image.sizeInBytes() / 1024)));
    setImage(image);
    setStatus(Ready);
}

void ThumbImage::setStatus(Status status) {
    if (status == m_status) return;
    m_status = status;
    emit statusChanged();
}

void ThumbImage::setImage(const QImage &image) {
    // decodedSize is notified only when the size differs; pictures of equal size just redraw.
    const bool sizeChanged = image.size() != m_image.size();
    m_image = image;
    if (sizeChanged) emit decodedSizeChanged();
    redraw();
}

void ThumbImage::redraw() {
    m_stale = true;
    update();
}

void ThumbImage::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) redraw();
}

void ThumbImage::itemChange(ItemChange change, const ItemChangeData &value) {
    QQuickItem::itemChange(change, value);
    // A new device pixel ratio changes the pixel size to draw at, and a new window must create its
    // own texture, so both mark the picture stale.
    if (change == ItemDevicePixelRatioHasChanged || change == ItemSceneChange) redraw();
}

QSGNode *ThumbImage::updatePaintNode(QSGNode *node, UpdatePaintNodeData *) {
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // Pixels round up: 33 points at ratio 1.5 is 49.5, drawn as 50.
    const QSize pixels(qCeil(width() * ratio), qCeil(height() * ratio));
    if (m_image.isNull() || pixels.isEmpty() || !window()) {
        delete node;
        return nullptr;
    }
    auto *image = static_cast<QSGImageNode *>(node);
    if (!image || m_stale) {
        // Drawn once per change at the box's pixels; the texture keeps the only copy, and a
        // new node owns it from the start.
        delete image;
        QImage drawn(pixels, QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        {
            QPainter painter(&drawn);
            painter.scale(ratio, ratio);
            paint(&painter, size());
        }
        image = window()->createImageNode();
        image->setFiltering(QSGTexture::Linear);
        image->setTexture(window()->createTextureFromImage(drawn));
        image->setOwnsTexture(true);
        m_stale = false;
    }
    image->setRect(QRectF(0, 0, pixels.width() / ratio, pixels.height() / ratio));
    return image;
}

QImage ThumbImage::decode(const QByteArray &data, int width) {
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    if (width > 0) {
        QSize size = reader.size();
        if (size.isValid() && size.width() > 0) {
            // For a 90-degree orientation the stored sides swap, so the height is worked out from
            // the picture as it will appear.
            if (reader.transformation() & QImageIOHandler::TransformationRotate90) size.transpose();
            // A 4000×3000 picture asked at width 400 gets height 300. qint64 keeps the product
            // from overflowing, and qMax keeps at least one row.
            const int height = qMax(1, int(qint64(size.height()) * width / size.width()));
            // The scaled size applies before the orientation is turned.
            QSize scaled(width, height);
            if (reader.transformation() & QImageIOHandler::TransformationRotate90)
                scaled.transpose();
            reader.setScaledSize(scaled);
        }
    }
    return reader.read();
}

QRectF ThumbImage::coverRect(const QSizeF &image, const QSizeF &box) {
    if (image.isEmpty() || box.isEmpty()) return {};
    // The larger scale covers the whole box and crops the side that overflows. A 400×300 image in
    // a 100×100 box scales by 1/3 and takes the centred 300×300 part, starting at x 50.
    const qreal scale = qMax(box.width() / image.width(), box.height() / image.height());
    const QSizeF part(box.width() / scale, box.height() / scale);
    return QRectF(QPointF((image.width() - part.width()) / 2, (image.height() - part.height()) / 2),
                  part);
}

void ThumbImage::paint(QPainter *painter, const QSizeF &size) const {
    if (m_image.isNull()) return;
    const QRectF box(QPointF(0, 0), size);
    const QRectF part = coverRect(m_image.size(), box.size());
    if (part.isEmpty()) return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_radius <= 0) {
        painter->drawImage(box, m_image, part);
        return;
    }
    // A textured rounded rectangle: antialiased edges, unlike a clip path.
    QTransform transform;
    // The brush maps the cropped part onto the box the same way drawImage does above, so rounded
    // and square tiles show the same crop.
    transform.scale(box.width() / part.width(), box.height() / part.height());
    transform.translate(-part.x(), -part.y());
    QBrush brush(m_image);
    brush.setTransform(transform);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setPen(Qt::NoPen);
    painter->setBrush(brush);
    painter->drawRoundedRect(box, m_radius, m_radius);
}
