#include "common/thumbsource.h"

#include "appsession.h"

ThumbSource::ThumbSource(QObject *parent) : QObject(parent) {
    if (AppSession *session = AppSession::instance())
        connect(session, &AppSession::changed, this, &ThumbSource::availableChanged);
}

bool ThumbSource::available() const {
    return AppSession::currentApi() != nullptr;
}

QString ThumbSource::url(const QVariantMap &entry, int size) const {
    if (entry.value(QStringLiteral("dir")).toBool() ||
        !entry.value(QStringLiteral("thumb")).toBool())
        return {};
    return urlOf(entry.value(QStringLiteral("path")).toString(), size);
}

QString ThumbSource::urlOf(const QString &path, int size) const {
    const std::shared_ptr<ApiClient> api = AppSession::currentApi();
    if (!api) return {};
    return api->thumbUrl(path, size);
}

int ThumbSource::decodeWidth(int size) {
    // Small tiles share one decoded width so a grid and a list reuse the same pictures.
    return size < 400 ? 400 : 0;
}
