#pragma once

#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QNetworkReply;

// A network picture that covers its box (cropped, aspect kept) inside rounded corners.
// Drawn with QPainter into a picture of the box's pixels, shown as a texture: Qt 6.4 has no
// shader-free rounded clip for images and the software renderer draws no shader effects.
// Not a QQuickPaintedItem, whose software node keeps its pixels twice. Loads through the
// engine's network manager (see ThumbnailAccess) and keeps the previous picture until a new
// address is decoded.
class ThumbImage : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString source READ source WRITE setSource NOTIFY sourceChanged)
    // 0: decode at the picture's own size; otherwise scaled to this width.
    Q_PROPERTY(int decodeWidth READ decodeWidth WRITE setDecodeWidth NOTIFY decodeWidthChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(QSize decodedSize READ decodedSize NOTIFY decodedSizeChanged)

public:
    enum Status { Null, Loading, Ready, Error };
    Q_ENUM(Status)

    explicit ThumbImage(QQuickItem *parent = nullptr);
    ~ThumbImage() override;

    QString source() const { return m_source; }
    void setSource(const QString &source);
    int decodeWidth() const { return m_decodeWidth; }
    void setDecodeWidth(int width);
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    Status status() const { return m_status; }
    QSize decodedSize() const { return m_image.size(); }

    // Draws the picture over the box (0, 0, size) in painter's coordinates.
    void paint(QPainter *painter, const QSizeF &size) const;

    // Decodes data, scaled to width when width > 0; a null image when undecodable.
    static QImage decode(const QByteArray &data, int width);
    // The part of an image of size image that covers box, centred.
    static QRectF coverRect(const QSizeF &image, const QSizeF &box);

signals:
    void sourceChanged();
    void decodeWidthChanged();
    void radiusChanged();
    void statusChanged();
    void decodedSizeChanged();

protected:
    void componentComplete() override;
    QSGNode *updatePaintNode(QSGNode *node, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    void load();
    void cancel();
    void finished();
    void decoded(const QImage &image);
    void setStatus(Status status);
    void setImage(const QImage &image);
    void redraw();

    QString m_source;
    int m_decodeWidth = 0;
    qreal m_radius = 0;
    Status m_status = Null;
    QImage m_image;
    QPointer<QNetworkReply> m_reply;
    quint64 m_generation = 0;
    // The shown texture no longer matches the picture, the box or the radius.
    bool m_stale = true;
};
