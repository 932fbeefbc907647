/*
 * Declares a painted Qt Quick item driven from QML by four properties: value, stroke width, colour
 * and track colour. Each setter schedules a repaint and emits its own signal. paint draws from
 * these stored values alone, so the item keeps no other state between frames.
 */
#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// A circular progress ring: a faint full track and an arc from twelve o'clock, clockwise.
class ProgressRing : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(double strokeWidth READ strokeWidth WRITE setStrokeWidth NOTIFY strokeWidthChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(QColor trackColor READ trackColor WRITE setTrackColor NOTIFY trackColorChanged)

public:
    explicit ProgressRing(QQuickItem *parent = nullptr);

    double value() const { return m_value; }
    void setValue(double value);
    double strokeWidth() const { return m_strokeWidth; }
    void setStrokeWidth(double width);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    QColor trackColor() const { return m_trackColor; }
    void setTrackColor(const QColor &color);

    void paint(QPainter *painter) override;

signals:
    void valueChanged();
    void strokeWidthChanged();
    void colorChanged();
    void trackColorChanged();

private:
    // Progress from 0 to 1; setValue keeps it in that range.
    double m_value = 0;
    double m_strokeWidth = 2.5;
    QColor m_color = Qt::black;
    // Transparent by default, so no track is drawn until a colour is given.
    QColor m_trackColor = Qt::transparent;
};
