/*
 * Gives QML image loading a network manager that adds the signed-in server's bearer token only to
 * requests for that server's origin, and follows a redirect only while it stays on the origin the
 * request started from. refresh, on the GUI thread, writes a mutex-guarded copy of the origin and
 * the Authorization value. authorizationFor reads that copy from whichever thread creates the
 * request. installThumbnailAccess fills the copy, keeps it following session changes, and installs
 * the factory whose create hands out OriginBoundManager.
 */
#include "common/thumbnailaccess.h"

#include "appsession.h"
#include "common/iconprovider.h"

#include <QCoreApplication>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QQmlEngine>
#include <QThread>

namespace {

// Both fields are written under one lock in refresh, so a reader gets the origin and token of the
// same session.
struct Credentials {
    QMutex mutex;
    QUrl origin;
    QByteArray authorization;
};

// A function-local static is built once, on first use, and that initialisation is thread-safe in
// C++11.
Credentials &credentials() {
    static Credentials c;
    return c;
}

int defaultPort(const QUrl &url) {
    return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80;
}

class OriginBoundManager : public QNetworkAccessManager {
public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &original,
                                 QIODevice *outgoing) override {
        // On the GUI thread the session can be read directly; that also covers a session
        // installed after the engine.
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            ThumbnailAccess::refresh();
        QNetworkRequest request(original);
        const QByteArray authorization = ThumbnailAccess::authorizationFor(request.url());
        if (!authorization.isEmpty()) request.setRawHeader("Authorization", authorization);
        // With this policy Qt follows a redirect only after redirectAllowed is emitted, so every
        // hop passes through the check below.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::UserVerifiedRedirectPolicy);
        QNetworkReply *reply = QNetworkAccessManager::createRequest(op, request, outgoing);
        const QUrl from = request.url();
        // from stays the URL the request was created with, so every hop of a chain is compared to
        // the starting origin, not to the previous hop. An abort ends the reply with an error
        // instead of following the hop.
        QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, from](const QUrl &to) {
            if (ThumbnailAccess::sameOrigin(from, to))
                emit reply->redirectAllowed();
            else
                reply->abort();
        });
        return reply;
    }
};

} // namespace

QNetworkAccessManager *ThumbnailAccess::create(QObject *parent) {
    return new OriginBoundManager(parent);
}

void ThumbnailAccess::refresh() {
    QUrl origin;
    QByteArray authorization;
    // Without a session or client, both values stay empty. Signing out therefore clears the copy,
    // and authorizationFor then returns nothing.
    if (AppSession *session = AppSession::instance()) {
        if (const std::shared_ptr<ApiClient> &api = session->api()) {
            origin = QUrl(api->baseUrl());
            // An absent or empty token leaves the Authorization value empty, so no header is
            // added.
            if (api->token() && !api->token()->isEmpty())
                authorization = "Bearer " + api->token()->toUtf8();
        }
    }
    Credentials &c = credentials();
    const QMutexLocker lock(&c.mutex);
    c.origin = origin;
    c.authorization = authorization;
}

QByteArray ThumbnailAccess::authorizationFor(const QUrl &url) {
    Credentials &c = credentials();
    const QMutexLocker lock(&c.mutex);
    if (c.authorization.isEmpty() || !sameOrigin(c.origin, url)) return {};
    return c.authorization;
}

bool ThumbnailAccess::sameOrigin(const QUrl &a, const QUrl &b) {
    if (!a.isValid() || !b.isValid() || a.host().isEmpty()) return false;
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(defaultPort(a)) == b.port(defaultPort(b));
}

void installThumbnailAccess(QQmlEngine *engine) {
    // The engine does not own its factory, so a static keeps it alive, and one instance serves
    // every engine.
    static ThumbnailAccess factory;
    ThumbnailAccess::refresh();
    if (AppSession *session = AppSession::instance())
        QObject::connect(session, &AppSession::changed, engine, &ThumbnailAccess::refresh);
    engine->setNetworkAccessManagerFactory(&factory);
    // Every engine that shows entries draws their icons through it (AppIcon).
    if (!engine->imageProvider(QStringLiteral("icon")))
        engine->addImageProvider(QStringLiteral("icon"), new IconProvider);
}
