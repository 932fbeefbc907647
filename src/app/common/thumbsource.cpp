#include "common/thumbsource.h"

#include "appsession.h"

ThumbSource::ThumbSource(QObject *parent) : QObject(parent) {
    if (AppSession *session = AppSession::instance())
        connect(session, &AppSession::changed, this, &ThumbSource::availableChanged);
}

bool ThumbSource::available() const {
    return AppSession::currentApi() != nullptr;
}

QString ThumbSource::url(const QString &path, bool folder, bool thumb, int size) const {
    if (folder || !thumb) return {};
    const std::shared_ptr<ApiClient> api = AppSession::currentApi();
    if (!api) return {};
    return api->thumbUrl(path, size);
}

int ThumbSource::decodeWidth(int size) {
    // Small tiles share one decoded width so a grid and a list reuse the same pictures.
    return size < 400 ? 400 : 0;
}
