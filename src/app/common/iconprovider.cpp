#include "common/iconprovider.h"

#include <QColor>
#include <QFile>
#include <QImageReader>
#include <QPainter>

namespace {

// Names come from our own views, yet an address is outside text: only names the set could
// hold reach the resource path.
bool plainName(QStringView name) {
    if (name.isEmpty()) return false;
    for (const QChar c : name)
        if (!((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-')) return false;
    return true;
}

bool hexDigits(QStringView text) {
    for (const QChar c : text)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return false;
    return true;
}

} // namespace

IconProvider::IconProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QImage IconProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize) {
    const QString key =
        id + u'@' + QString::number(requestedSize.width()) + u'x' + QString::number(requestedSize.height());
    const QMutexLocker lock(&m_mutex);
    auto at = m_drawn.constFind(key);
    if (at == m_drawn.cend()) at = m_drawn.insert(key, render(id, requestedSize));
    if (size) *size = at->size();
    return *at;
}

QImage IconProvider::render(QStringView id, const QSize &requestedSize) {
    const qsizetype slash = id.indexOf(u'/');
    if (slash < 0) return {};
    const QStringView name = id.first(slash);
    const QStringView hex = id.sliced(slash + 1);
    if (!plainName(name) || (hex.size() != 6 && hex.size() != 8) || !hexDigits(hex)) return {};
    const QColor color = QColor::fromString(QString(u'#' + hex.toString()));
    if (!color.isValid()) return {};

    // The same reader Qt Quick uses for an SVG source, so the pixels match a plain Image's.
    QFile file(QStringLiteral(":/qt/qml/Kiruno/assets/icons/%1.svg").arg(name));
    if (!file.open(QIODevice::ReadOnly)) return {};
    QImageReader reader(&file, "svg");
    if (requestedSize.isValid()) reader.setScaledSize(requestedSize);
    QImage image = reader.read();
    if (image.isNull()) return {};
    // Repaints the drawn alpha in the colour, as IconImage does.
    if (color.alpha() > 0) {
        image = std::move(image).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), color);
    }
    return image;
}
