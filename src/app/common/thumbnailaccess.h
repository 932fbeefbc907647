#pragma once

#include <QMutex>
#include <QNetworkAccessManager>
#include <QQmlNetworkAccessManagerFactory>
#include <QString>
#include <QUrl>

class QQmlEngine;

// Network access of QML images: the bearer token goes only to the signed-in server's own
// origin, and a redirect is followed only while it stays on the origin it started from.
// Qt Quick loads images on its own thread, so the manager reads a locked copy of the
// server and token instead of the session itself.
class ThumbnailAccess : public QQmlNetworkAccessManagerFactory {
public:
    QNetworkAccessManager *create(QObject *parent) override;

    // Copies the current session's server and token; called on the GUI thread whenever the
    // session changes (installThumbnailAccess keeps it connected).
    static void refresh();
    // The Authorization value for a request to url, or empty.
    static QByteArray authorizationFor(const QUrl &url);
    static bool sameOrigin(const QUrl &a, const QUrl &b);
};

// Installs the factory on the engine and keeps it following AppSession::instance(), and the
// icon provider the views draw their icons with (image://icon, see IconProvider).
void installThumbnailAccess(QQmlEngine *engine);
