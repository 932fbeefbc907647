#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// Where FileThumb gets its picture: the server's thumbnail address of an entry, or "" when
// the kind icon is drawn instead (a folder, no thumbnail, nobody signed in).
class ThumbSource : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // An ApiClient is held; bindings read it so they follow sign-in and sign-out.
    Q_PROPERTY(bool available READ available NOTIFY availableChanged)

public:
    explicit ThumbSource(QObject *parent = nullptr);

    bool available() const;
    // The thumbnail address of the entry at path, asked at size.
    Q_INVOKABLE QString url(const QString &path, bool folder, bool thumb, int size) const;
    // Width to decode a thumbnail asked at size; 0 means its own size.
    Q_INVOKABLE static int decodeWidth(int size);

signals:
    void availableChanged();
};
