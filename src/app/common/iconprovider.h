#pragma once

#include <QHash>
#include <QMutex>
#include <QQuickImageProvider>

// The icons of the set (assets/icons), drawn at the asked size and already tinted:
// "image://icon/<name>/<colour as hex, #rrggbb or #aarrggbb without the #>". Qt Quick keeps
// one picture per address and size, so the tiles of a grid share each kind's icon instead of
// each tinting a copy of its own. A colour with no alpha leaves the icon as drawn (black).
class IconProvider : public QQuickImageProvider {
public:
    IconProvider();

    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;

    // The picture of an address's id ("<name>/<colour>"); a null image for an id that names
    // no icon of the set or no colour.
    static QImage render(QStringView id, const QSize &requestedSize);

private:
    // Every picture drawn, by id and size: Qt Quick drops a picture no item shows after a
    // while, and a grid's tiles take the same few again with every new order. A few dozen
    // icons of a few KiB each. Locked: an asynchronous Image asks from a thread of Qt's.
    QMutex m_mutex;
    QHash<QString, QImage> m_drawn;
};
