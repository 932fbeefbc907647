/*
 * Each setter clamps or compares its input, then repaints and notifies only on a real change.
 * paint draws the track and then the arc from the stored values.
 */
#include "common/progressring.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

ProgressRing::ProgressRing(QQuickItem *parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void ProgressRing::setValue(double value) {
    // Non-finite values count as 0 and the rest are held to 0..1. Adding 1 before the fuzzy
    // compare lets a change to or from exactly 0 register, which a zero operand would defeat.
    value = std::clamp(std::isfinite(value) ? value : 0.0, 0.0, 1.0);
    if (qFuzzyCompare(1.0 + value, 1.0 + m_value)) return;
    m_value = value;
    update();
    emit valueChanged();
}

void ProgressRing::setStrokeWidth(double width) {
    if (qFuzzyCompare(width, m_strokeWidth)) return;
    m_strokeWidth = width;
    update();
    emit strokeWidthChanged();
}

void ProgressRing::setColor(const QColor &color) {
    if (color == m_color) return;
    m_color = color;
    update();
    emit colorChanged();
}

void ProgressRing::setTrackColor(const QColor &color) {
    if (color == m_trackColor) return;
    m_trackColor = color;
    update();
    emit trackColorChanged();
}

void ProgressRing::paint(QPainter *painter) {
    // The stroke is centred on the path: inset by half of it so it stays inside the item.
    const double inset = m_strokeWidth / 2;
    const QRectF box = boundingRect().adjusted(inset, inset, -inset, -inset);
    if (box.width() <= 0 || box.height() <= 0) return;
    painter->setRenderHint(QPainter::Antialiasing);
    QPen pen(m_trackColor, m_strokeWidth);
    pen.setCapStyle(Qt::FlatCap);
    // A fully transparent track is skipped rather than drawn.
    if (m_trackColor.alpha() > 0) {
        painter->setPen(pen);
        painter->drawEllipse(box);
    }
    if (m_value <= 0) return;
    // A value of 0.25 gives a span of -1440, a quarter turn clockwise from twelve o'clock.
    pen.setColor(m_color);
    painter->setPen(pen);
    // QPainter angles are in 1/16 degree, counter-clockwise from three o'clock.
    painter->drawArc(box, 90 * 16, -int(std::lround(m_value * 360 * 16)));
}
