#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

// A public link to a file or folder.
struct ShareLink {
    QString id;
    QString url;
    QString path;
    QString name;
    bool dir = false;
    bool hasPassword = false;
    QDateTime expiresAt; // invalid: never expires
    qint64 downloads = 0;

    static ShareLink fromJson(const QJsonObject &json);
};

// One line about a link's state: password, lifetime, downloads.
QString shareStatusLine(const ShareLink &link);
QString shareStatusLine(const ShareLink &link, const QDateTime &now);
