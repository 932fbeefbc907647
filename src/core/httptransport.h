#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>

// One HTTP request as the transport sends it.
struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    // The address already encoded, in place of url: a queue of small uploads sends two
    // requests a file, and parsing and writing back each address was a good part of them.
    QByteArray encodedUrl;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body; // sent as is when not empty (or when the method carries a body)
    // Wait for the status line and headers; then, separately, for each next piece of the body
    // (the body may take longer as long as it never falls silent that long). Zero means no
    // limit.
    std::chrono::milliseconds headTimeout{30000};
    std::chrono::milliseconds bodyTimeout{30000};
};

struct HttpResponse {
    int status = 0;
    QList<QPair<QByteArray, QByteArray>> headers; // names lower-cased, in arrival order
    QByteArray body;                              // empty when the body was streamed
    qint64 contentLength = -1;                    // declared length, -1 when none

    // First header of that name (lower-case), or empty.
    QByteArray header(const QByteArray &lowerName) const;
};

// Why a request produced no answer.
enum class HttpFailure {
    Timeout,  // one of our two waits ran out
    Tls,      // handshake or certificate failure
    Resolve,  // host name not found
    Connect,  // connection refused or unreachable
    Closed,   // connection closed or reset before the answer ended
    Canceled, // aborted by us (abort(), a sink that refused data, transport destroyed)
    Redirect, // a redirect that leaves the origin, or too many hops
    Other,
};

class HttpError : public std::exception {
public:
    HttpError(HttpFailure failure, QString detail);
    HttpFailure failure() const { return m_failure; }
    const QString &detail() const { return m_detail; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    HttpFailure m_failure;
    QString m_detail;
    QByteArray m_what;
};

// Receives a streamed body. onHead runs once when the status and headers are in;
// returning false there collects the body into HttpResponse::body instead (used for
// error answers), at most kMaxRefusedBody bytes of it: a longer body ends the transfer
// there and the answer keeps its beginning. onData runs for every piece, on the event
// loop, never inside a curl callback; returning false aborts the transfer with
// HttpFailure::Canceled.
// canceled, when set, is also asked every kCancelPollMs while the transfer runs, so an
// answer that stalls (no piece arriving to refuse) can still be abandoned; true aborts
// the transfer with HttpFailure::Canceled.
struct HttpSink {
    static constexpr int kCancelPollMs = 200;
    // Enough for any JSON error; a broken proxy or a hostile server may send no end of it.
    static constexpr qsizetype kMaxRefusedBody = 1024 * 1024;

    std::function<bool(const HttpResponse &head)> onHead;
    std::function<bool(QByteArrayView piece)> onData;
    std::function<bool()> canceled;
};

// libcurl's multi interface driven by the Qt event loop. The client's one road to the
// network: requests, upload chunks and streamed downloads. Follows redirects only while
// scheme, host and port stay the same. A request that is not idempotent (POST, PATCH) goes
// out at most once: when its answer is lost it fails with HttpFailure::Closed. Connections and
// easy handles are reused. Destroying
// the transport aborts every transfer in flight; their coroutines resume with
// HttpFailure::Canceled.
class HttpTransport : public QObject {
    Q_OBJECT
public:
    explicit HttpTransport(QObject *parent = nullptr);
    ~HttpTransport() override;

    // Sends the request and returns the whole answer. Throws HttpError.
    QCoro::Task<HttpResponse> send(HttpRequest request);
    // Same, but the body goes to the sink piece by piece. Throws HttpError.
    QCoro::Task<HttpResponse> send(HttpRequest request, HttpSink sink);

    // Extra CA file for tests that trust a generated certificate; empty = system store.
    void setCaFile(const QString &path);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
