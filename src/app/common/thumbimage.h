#pragma once

#include <QImage>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

class QNetworkReply;

// A network picture that covers its box (cropped, aspect kept) inside rounded corners.
// Painted with QPainter because Qt 6.4 has no shader-free rounded clip for images and the
// software renderer draws no shader effects. Loads through the engine's network manager
// (see ThumbnailAccess) and keeps the previous picture until a new address is decoded.
class ThumbImage : public QQuickPaintedItem {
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

    void paint(QPainter *painter) override;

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

private:
    void load();
    void cancel();
    void finished();
    void decoded(const QImage &image);
    void setStatus(Status status);
    void setImage(const QImage &image);

    QString m_source;
    int m_decodeWidth = 0;
    qreal m_radius = 0;
    Status m_status = Null;
    QImage m_image;
    QPointer<QNetworkReply> m_reply;
    quint64 m_generation = 0;
};
