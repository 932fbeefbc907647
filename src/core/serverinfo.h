/*
 * The server's public description; webdav and sharing start on and setup off until fromJson sets
 * them.
 */
#pragma once

#include <QJsonObject>
#include <QString>

// The server's public description.
struct ServerInfo {
    QString name;
    QString version;
    bool setup = false;
    bool webdav = true;
    bool sharing = true;

    static ServerInfo fromJson(const QJsonObject &json);
};
