#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

// A file or folder on the server.
struct Entry {
    QString name;
    QString path;
    bool dir = false;
    qint64 size = 0;
    // Held in UTC as read (a folder may hold 100,000); formatting shows it as local time.
    QDateTime mtime;
    QString mime;
    bool thumb = false;

    bool isImage() const;
    bool isVideo() const;

    static Entry fromJson(const QJsonObject &json);
};

// The "entries" array of an answer; non-object elements give default entries.
QList<Entry> entriesOf(const QJsonObject &answer);
