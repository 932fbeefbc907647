#pragma once

#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// How QML draws the kind of an entry: TypeIcon asks here instead of deciding itself.
class FileKindIcon : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // {icon: icon name in assets/icons, color: QColor, label: Russian kind name}
    // for an entry map (see entryvariant.h); only name and mime are read.
    Q_INVOKABLE static QVariantMap of(const QVariantMap &entry);
};
