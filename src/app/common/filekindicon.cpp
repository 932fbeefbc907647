/*
 * Looks up an entry's kind from its name and mime and returns the icon name, colour and label QML
 * draws for it.
 */
#include "common/filekindicon.h"

#include "filekind.h"

#include <QColor>

QVariantMap FileKindIcon::of(const QVariantMap &entry) {
    const FileKind &kind = kindByName(entry.value(QStringLiteral("name")).toString(),
                                      entry.value(QStringLiteral("mime")).toString());
    return {
        {QStringLiteral("icon"), kind.icon},
        {QStringLiteral("color"), QColor::fromRgba(kind.color)},
        {QStringLiteral("label"), kind.label},
    };
}
