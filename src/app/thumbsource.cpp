/*
 * Gives QML thumbnail addresses for entries, built from the current session's API, and signals
 * availableChanged whenever the session changes.
 */
#include "thumbsource.h"

#include "appsession.h"

ThumbSource::ThumbSource(QObject *parent) : QObject(parent) {
    if (AppSession *session = AppSession::instance())
        connect(session, &AppSession::changed, this, &ThumbSource::availableChanged);
}

bool ThumbSource::available() const {
    const AppSession *session = AppSession::instance();
    return session && session->api();
}

QString ThumbSource::url(const QVariantMap &entry, int size) const {
    // Folders, and entries without a thumbnail flag, get an empty address.
    if (entry.value(QStringLiteral("dir")).toBool() ||
        !entry.value(QStringLiteral("thumb")).toBool())
        return {};
    const AppSession *session = AppSession::instance();
    if (!session || !session->api()) return {};
    return session->api()->thumbUrl(entry.value(QStringLiteral("path")).toString(), size);
}

int ThumbSource::decodeWidth(int size) {
    // Small tiles share one decoded width so a grid and a list reuse the same pictures.
    return size < 400 ? 400 : 0;
}
