#include "httptransport.h"

#include "curlglobal.h"

#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <curl/curl.h>

#ifdef Q_OS_LINUX
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

#include <algorithm>
#include <chrono>
#include <climits>
#include <coroutine>
#include <cstdio>
#include <cstring>
#include <deque>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

constexpr long kReceiveBuffer = 512 * 1024;
constexpr long kUploadBuffer = 128 * 1024;
// Streamed bytes allowed to wait for the sink before curl is paused: keeps a long
// download at a few MiB however slow the consumer is.
constexpr qsizetype kMaxQueued = 1024 * 1024;
// A declared length is a hint from the other side, not a promise worth any memory.
constexpr qint64 kMaxReserve = 64 * 1024 * 1024;
constexpr int kMaxRedirects = 5;
// Like a browser: more parallel requests wait for a free connection instead of opening
// new ones; small servers serve each kept-alive connection with a thread of their own.
constexpr long kMaxConnectionsPerHost = 6;
constexpr size_t kSpareHandles = 8;
// A request that finds no kept handle of its shape gets a new one while there are fewer
// handles than this, so the two shapes of an upload queue soon each have theirs; beyond it a
// kept handle of another shape is reset. Each handle holds its receive buffer.
constexpr int kShapedHandles = 4;
constexpr long kOnceOnlyMaxIdleSeconds = 2;
// Curl puts a body below 64 KiB in the same send as the head.
constexpr qsizetype kInlineBody = 64 * 1024;

HttpFailure classify(CURLcode code) {
    switch (static_cast<int>(code)) {
    case CURLE_OPERATION_TIMEDOUT:
        return HttpFailure::Timeout;
    case CURLE_SSL_CONNECT_ERROR:
    case 51: // peer certificate name mismatch in older releases
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
        return HttpFailure::Tls;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
        return HttpFailure::Resolve;
    case CURLE_COULDNT_CONNECT:
        return HttpFailure::Connect;
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_FAIL_REWIND: // a request that may go out once lost its connection
        return HttpFailure::Closed;
    case CURLE_ABORTED_BY_CALLBACK:
        return HttpFailure::Canceled;
    default:
        return HttpFailure::Other;
    }
}

bool isRedirectStatus(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

int effectivePort(const QUrl &url) {
    return url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
}

bool sameOrigin(const QUrl &a, const QUrl &b) {
    return a.scheme() == b.scheme() && a.host() == b.host() &&
           effectivePort(a) == effectivePort(b) && a.userInfo() == b.userInfo();
}

bool isMethod(const QByteArray &method, const char *name) {
    return method.compare(name, Qt::CaseInsensitive) == 0;
}

// Sending these twice does what sending them once does.
bool isIdempotent(const QByteArray &method) {
    for (const char *name : {"GET", "HEAD", "PUT", "DELETE", "OPTIONS"})
        if (isMethod(method, name)) return true;
    return false;
}

} // namespace

HttpError::HttpError(HttpFailure failure, QString detail)
    : m_failure(failure), m_detail(std::move(detail)), m_what(m_detail.toUtf8()) {}

QByteArray HttpResponse::header(const QByteArray &lowerName) const {
    for (const auto &h : headers) {
        if (h.first == lowerName) return h.second;
    }
    return {};
}

struct HttpTransport::Impl {
    struct Transfer;
    // What an easy handle is set up for apart from the request's own address, headers and
    // body. A kept handle of the same shape takes the next request of that shape without a
    // reset and a full setup: a queue of small uploads sends two shapes, over and over.
    struct Shape {
        enum class Body { Inline, Streamed, Head, Get };
        QByteArray method;
        Body body = Body::Get;
        bool onceOnly = false;
        bool fresh = false; // a connection of its own
        QByteArray caFile;
        bool operator==(const Shape &) const = default;
    };
    struct Spare {
        CURL *easy;
        Shape shape;
        bool setUp; // its last transfer ended well: it is as its shape says
        // The header lines its last transfer sent and what they were made of: the next
        // request of a queue usually sends the same ones.
        curl_slist *headerList = nullptr;
        QList<QPair<QByteArray, QByteArray>> headers;
    };
    struct Watch {
        QSocketNotifier *read = nullptr;
        QSocketNotifier *write = nullptr;
        // What curl asks for now; a notifier may stay on a while longer (see settleWatches).
        bool wantRead = false;
        bool wantWrite = false;
    };

    explicit Impl(HttpTransport *owner);
    ~Impl();

    QCoro::Task<HttpResponse> perform(HttpRequest request, std::optional<HttpSink> sink);

    void socketAction(curl_socket_t fd, int events);
    void act(curl_socket_t fd, int events);
    void sendStarted();
    void watchSocket(curl_socket_t fd, int what);
    void applyWatch(Watch &w);
    void settleWatches();
    void notified(curl_socket_t fd, int event);
    void collectFinished();
    void wake(Transfer *t);
    void wakeReady();
    // Every transfer's wait ends at its own deadline; one timer serves them all, set for the
    // earliest, so a request costs no timer of its own.
    void watchDeadline(std::chrono::steady_clock::time_point deadline);
    void checkDeadlines();
    void forget(Transfer *t);
    void shutdown();

    static int onSocket(CURL *, curl_socket_t fd, int what, void *impl, void *);
    static int onTimer(CURLM *, long ms, void *impl);

    HttpTransport *q;
    CURLM *multi = nullptr;
    QTimer curlTimer;
    QTimer deadlineTimer;
    // When deadlineTimer fires; max() while it is off. A deadline that moves later leaves it
    // set: it fires, finds nothing due and is set again.
    std::chrono::steady_clock::time_point deadlineArmed = std::chrono::steady_clock::time_point::max();
    std::unordered_map<curl_socket_t, Watch> watches;
    std::vector<Transfer *> transfers;
    std::deque<Transfer *> ready; // transfers whose coroutine has news, woken after curl returns
    // Easy handles of ended transfers, reset and kept for the next ones: a queue of many small
    // requests then allocates none.
    std::vector<Spare> spare;
    int handles = 0; // alive, kept or in use
    QByteArray caFile;
    bool closing = false;
    // Inside socketAction: a transfer started by a coroutine it resumed (the next request of
    // an upload queue) is handed to curl before the event loop gets back, not a timer later.
    int acting = 0; // depth: a resumed coroutine may run an event loop of its own
    bool kick = false;
    // Sockets curl stopped watching inside a socket action; their notifiers are turned off
    // when it ends. A kept-alive connection is let go when an answer ends and taken up again
    // by the next request in the same action, and every switch of a notifier wakes the event
    // loop once more (a GLib one does).
    std::vector<curl_socket_t> settling;
    std::shared_ptr<char> lifetime = std::make_shared<char>(0);
};

// One request on the wire: one easy handle, the answer as it comes in, and the
// coroutine waiting for it. Lives in that coroutine's frame.
struct HttpTransport::Impl::Transfer {
    Transfer(Impl *owner, const HttpRequest &request, const QByteArray &url, bool collectBody);
    ~Transfer();
    Transfer(const Transfer &) = delete;
    Transfer &operator=(const Transfer &) = delete;

    void start(std::chrono::milliseconds headTimeout);
    void fail(HttpFailure why, QString text);
    void finish(CURLcode code);
    void headComplete(int status);
    void switchToCollecting();
    void collectPiece(const char *data, qsizetype length);
    void stopEarly();
    void unpause();
    // At the deadline: false when the wait is over, true when it goes on (a body still
    // arriving, or held back by the receiver) with a later deadline.
    bool waitGoesOn(std::chrono::steady_clock::time_point now);
    void setDeadline(std::chrono::milliseconds wait);
    void pollCancel();
    HttpError error() const { return HttpError(*failure, detail); }

    static size_t onHeader(char *data, size_t size, size_t count, void *self);
    static size_t onWrite(char *data, size_t size, size_t count, void *self);
    static size_t onRead(char *data, size_t size, size_t count, void *self);
    static int onSeek(void *self, curl_off_t offset, int origin);
    static int onAttempt(void *self, char *, char *, int, int);

    Impl *impl; // null once the transport went away
    CURL *easy = nullptr;
    Shape shape;
    // Done with a whole answer and never paused: the handle holds nothing of this transfer
    // that the next one of its shape does not set anew.
    bool endedWell = false;
    curl_slist *headerList = nullptr;
    QList<QPair<QByteArray, QByteArray>> headers; // what headerList was made of
    QByteArray body; // shares the request's bytes
    qint64 readPos = 0;
    bool onceOnly = false; // the body may not be sent twice
    int attempts = 0;      // times curl was about to send the request
    bool resendRefused = false;
    bool headOnly = false;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    bool added = false;

    HttpResponse response;
    bool headDone = false;
    bool headSeen = false; // the sink was told about the head
    bool redirect = false;
    bool collect;
    qsizetype collectLimit = -1; // the most of the body kept when collecting; -1: all of it
    bool cut = false;            // the limit was reached; the rest is not wanted
    std::deque<QByteArray> queue;
    qsizetype queued = 0;
    bool paused = false;

    bool done = false;
    std::optional<HttpFailure> failure;
    QString detail;

    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
    std::chrono::milliseconds headTimeout{0};
    std::unique_ptr<QTimer> cancelTimer; // asks cancelCheck while the transfer runs, if any
    std::function<bool()> cancelCheck;
    std::chrono::milliseconds bodyTimeout;
    // The body's wait is for silence, not for the whole: a large answer streamed slowly goes on
    // as long as pieces keep coming.
    std::chrono::steady_clock::time_point lastPiece;
    std::coroutine_handle<> waiter;
    bool inReady = false;
};

namespace {

// Suspends the sending coroutine until the transfer has news for it.
struct TransferWait {
    std::coroutine_handle<> *slot;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) noexcept { *slot = h; }
    void await_resume() const noexcept {}
};

} // namespace

HttpTransport::Impl::Transfer::Transfer(Impl *owner, const HttpRequest &request, const QByteArray &url,
                                        bool collectBody)
    : impl(owner), body(request.body), collect(collectBody), bodyTimeout(request.bodyTimeout) {
    using Body = Shape::Body;
    const QByteArray &method = request.method;
    headOnly = isMethod(method, "HEAD") && body.isEmpty();
    const bool upload = !body.isEmpty() || !(isMethod(method, "GET") || isMethod(method, "HEAD"));
    // A small body goes out in the same packet as the head: through the read callback curl
    // sends them apart, and the server wakes twice for every small request.
    const bool inlineBody = !body.isEmpty() && body.size() < kInlineBody;
    onceOnly = !isIdempotent(method);
    shape.method = method;
    shape.body = inlineBody ? Body::Inline : upload ? Body::Streamed : headOnly ? Body::Head : Body::Get;
    shape.onceOnly = onceOnly;
    // Curl sends a request again by itself when a reused connection dies before the first
    // byte of the answer, though the server may have acted on it already. A request that must
    // go out at most once is stopped before a second attempt (and refuses the rewind a resend
    // of a streamed body needs), so the loss ends it as a closed connection. One without a
    // body gets a connection of its own, on which curl never resends. Either way a connection
    // idle for long is not reused for it: that is when a server closes one just as the
    // request goes out.
    shape.fresh = onceOnly && body.isEmpty();
    shape.caFile = owner->caFile;

    std::vector<Spare> &spare = owner->spare;
    const auto same = std::find_if(spare.rbegin(), spare.rend(), [this](const Spare &kept) {
        return kept.setUp && kept.shape == shape;
    });
    const bool setUp = same != spare.rend();
    if (setUp) {
        easy = same->easy;
        headerList = same->headerList;
        headers = std::move(same->headers);
        spare.erase(std::next(same).base());
    } else if (spare.empty() || owner->handles < kShapedHandles) {
        easy = curl_easy_init();
        ++owner->handles;
    } else {
        // The one kept longest: the shapes in use keep theirs, instead of two shapes that
        // alternate (an upload queue's create and chunk) taking each other's in turn.
        easy = spare.front().easy;
        curl_slist_free_all(spare.front().headerList);
        spare.erase(spare.begin());
        curl_easy_reset(easy);
    }

    if (!setUp) {
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_TCP_NODELAY, 1L);
        curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBuffer);
        curl_easy_setopt(easy, CURLOPT_UPLOAD_BUFFERSIZE, kUploadBuffer);
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(easy, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
        curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        if (!shape.caFile.isEmpty())
            curl_easy_setopt(easy, CURLOPT_CAINFO, shape.caFile.constData());
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::onWrite);
        switch (shape.body) {
        case Body::Inline:
            // Set with the body below, which makes it a POST.
            if (method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.constData());
            break;
        case Body::Streamed:
            // Every body goes through the read callback, so curl sends Content-Length (0 for
            // an empty one) and adds no form content type of its own.
            curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
            curl_easy_setopt(easy, CURLOPT_READFUNCTION, &Transfer::onRead);
            curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, &Transfer::onSeek);
            if (method != "PUT") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.constData());
            break;
        case Body::Head:
            curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
            break;
        case Body::Get:
            curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
            break;
        }
        if (onceOnly) {
            if (shape.fresh) curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
            curl_easy_setopt(easy, CURLOPT_MAXAGE_CONN, kOnceOnlyMaxIdleSeconds);
            curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &Transfer::onAttempt);
        }
    }

    // What is this request's own, and the pointers to this transfer.
    curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
    curl_easy_setopt(easy, CURLOPT_URL, url.constData());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    if (shape.body == Body::Inline) {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.constData());
    } else if (shape.body == Body::Streamed) {
        curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(easy, CURLOPT_READDATA, this);
        curl_easy_setopt(easy, CURLOPT_SEEKDATA, this);
    }
    if (onceOnly) curl_easy_setopt(easy, CURLOPT_PREREQDATA, this);

    if (headerList && headers == request.headers) {
        // The same lines as the handle's last request of this shape, still set on it.
        return;
    }
    curl_slist_free_all(headerList);
    headerList = nullptr;
    headers = request.headers;
    bool hasExpect = false;
    bool hasType = false;
    for (const auto &[name, value] : request.headers) {
        hasExpect = hasExpect || name.compare("expect", Qt::CaseInsensitive) == 0;
        hasType = hasType || name.compare("content-type", Qt::CaseInsensitive) == 0;
        // "Name;" is curl's way to send a header with an empty value.
        const QByteArray line = value.isEmpty() ? name + ';' : name + ": " + value;
        headerList = curl_slist_append(headerList, line.constData());
    }
    // Otherwise curl holds every body back for a 100-continue that many servers never send.
    if (!hasExpect) headerList = curl_slist_append(headerList, "Expect:");
    // Nor the form type curl gives an inline body of its own accord.
    if (inlineBody && !hasType) headerList = curl_slist_append(headerList, "Content-Type:");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headerList);
}

HttpTransport::Impl::Transfer::~Transfer() {
    if (cancelTimer) cancelTimer->stop();
    // forget() clears impl: the owner is asked for the spares before that.
    Impl *const owner = impl;
    if (owner) {
        if (added) curl_multi_remove_handle(owner->multi, easy);
        owner->forget(this);
    }
    if (owner && !owner->closing && owner->spare.size() < kSpareHandles) {
        // Its header lines stay set on it: only a handle that ended well is taken as it is.
        owner->spare.push_back({easy, std::move(shape), endedWell, endedWell ? headerList : nullptr,
                                std::move(headers)});
        if (!endedWell) curl_slist_free_all(headerList);
    } else {
        curl_easy_cleanup(easy);
        if (owner) --owner->handles;
        curl_slist_free_all(headerList);
    }
}

void HttpTransport::Impl::Transfer::start(std::chrono::milliseconds headTimeout) {
    impl->transfers.push_back(this);
    const CURLMcode rc = curl_multi_add_handle(impl->multi, easy);
    if (rc != CURLM_OK) {
        fail(HttpFailure::Other, QString::fromUtf8(curl_multi_strerror(rc)));
        return;
    }
    added = true;
    this->headTimeout = headTimeout;
    setDeadline(headTimeout);
    if (cancelCheck) {
        cancelTimer = std::make_unique<QTimer>();
        QObject::connect(cancelTimer.get(), &QTimer::timeout, cancelTimer.get(),
                         [this] { pollCancel(); });
        cancelTimer->start(HttpSink::kCancelPollMs);
    }
    if (impl->acting > 0 && impl->kick) impl->sendStarted();
}

// Ends the transfer on our side; removing a running handle drops its connection.
void HttpTransport::Impl::Transfer::fail(HttpFailure why, QString text) {
    deadline = std::chrono::steady_clock::time_point::max();
    if (cancelTimer) cancelTimer->stop();
    if (impl && added) curl_multi_remove_handle(impl->multi, easy);
    added = false;
    done = true;
    failure = why;
    detail = std::move(text);
}

void HttpTransport::Impl::Transfer::finish(CURLcode code) {
    deadline = std::chrono::steady_clock::time_point::max();
    if (cancelTimer) cancelTimer->stop();
    done = true;
    if (code != CURLE_OK) {
        // A second attempt of a once-only request: its first was lost with the connection.
        failure = resendRefused ? HttpFailure::Closed : classify(code);
        detail =
            QString::fromUtf8(errorBuffer[0] ? errorBuffer : curl_easy_strerror(code)).trimmed();
    } else {
        endedWell = !paused;
    }
    if (code == CURLE_OK && !headDone) {
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        response.status = static_cast<int>(status);
        headDone = true;
    }
}

void HttpTransport::Impl::Transfer::headComplete(int status) {
    headDone = true;
    response.status = status;
    bool ok = false;
    const qint64 length = response.header("content-length").toLongLong(&ok);
    response.contentLength = ok && length >= 0 ? length : -1;
    redirect = isRedirectStatus(status) && !response.header("location").isEmpty();

    lastPiece = std::chrono::steady_clock::now();
    setDeadline(bodyTimeout);

    if (collect && !redirect && !headOnly && response.contentLength > 0)
        response.body.reserve(std::min(response.contentLength, kMaxReserve));
    if (!collect && !redirect && impl) impl->wake(this);
}

void HttpTransport::Impl::Transfer::switchToCollecting() {
    collect = true;
    collectLimit = HttpSink::kMaxRefusedBody;
    if (!headOnly && response.contentLength > 0)
        response.body.reserve(std::min<qint64>(response.contentLength, collectLimit));
    for (const QByteArray &piece : queue)
        if (!cut) collectPiece(piece.constData(), piece.size());
    queue.clear();
    queued = 0;
    if (!cut) unpause();
}

void HttpTransport::Impl::Transfer::collectPiece(const char *data, qsizetype length) {
    if (collectLimit >= 0 && response.body.size() + length > collectLimit) {
        response.body.append(data, collectLimit - response.body.size());
        cut = true;
        return;
    }
    response.body.append(data, length);
}

// Ends the transfer with the answer as it stands; removing the handle drops its connection.
void HttpTransport::Impl::Transfer::stopEarly() {
    deadline = std::chrono::steady_clock::time_point::max();
    if (cancelTimer) cancelTimer->stop();
    if (impl && added) curl_multi_remove_handle(impl->multi, easy);
    added = false;
    done = true;
}

void HttpTransport::Impl::Transfer::unpause() {
    if (!paused) return;
    paused = false;
    // Time the receiver held the body back is not the server's silence.
    lastPiece = std::chrono::steady_clock::now();
    // May hand the held piece straight to onWrite.
    if (impl && added) curl_easy_pause(easy, CURLPAUSE_CONT);
}

void HttpTransport::Impl::Transfer::setDeadline(std::chrono::milliseconds wait) {
    if (wait.count() <= 0) {
        deadline = std::chrono::steady_clock::time_point::max();
        return;
    }
    deadline = std::chrono::steady_clock::now() + wait;
    if (impl) impl->watchDeadline(deadline);
}

bool HttpTransport::Impl::Transfer::waitGoesOn(std::chrono::steady_clock::time_point now) {
    using namespace std::chrono;
    if (!headDone || bodyTimeout.count() <= 0) return false;
    const auto quiet = duration_cast<milliseconds>(now - lastPiece);
    if (!paused && quiet >= bodyTimeout) return false;
    // Held back by the receiver, the body is not late.
    if (paused) lastPiece = now;
    deadline = now + (paused ? bodyTimeout : bodyTimeout - quiet);
    return true;
}

// Runs from the event loop, never inside a curl callback, so the handle may go at once.
void HttpTransport::Impl::Transfer::pollCancel() {
    if (done || !impl || !cancelCheck) return;
    if (!cancelCheck() || done || !impl) return; // the check is the caller's code
    fail(HttpFailure::Canceled, QStringLiteral("canceled by the receiver"));
    Impl *owner = impl;
    owner->wake(this);
    owner->wakeReady();
}

size_t HttpTransport::Impl::Transfer::onHeader(char *data, size_t size, size_t count, void *self) {
    auto *t = static_cast<Transfer *>(self);
    const size_t length = size * count;
    if (t->headDone) // trailers
        return length;
    // Read in place: only the name and the value are copied.
    QByteArrayView line(data, static_cast<qsizetype>(length));
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    if (line.startsWith("HTTP/")) {
        t->response.headers.clear(); // a new head, after an interim one
        t->response.headers.reserve(12); // room for a usual head at once
    } else if (line.isEmpty()) {
        long status = 0;
        curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
        if (status >= 200 || status < 100) t->headComplete(static_cast<int>(status));
    } else if ((line.startsWith(' ') || line.startsWith('\t')) && !t->response.headers.isEmpty()) {
        QByteArray &value = t->response.headers.last().second;
        value += ' ';
        value += line.trimmed();
    } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
        t->response.headers.append({line.first(colon).trimmed().toByteArray().toLower(),
                                    line.sliced(colon + 1).trimmed().toByteArray()});
    }
    return length;
}

size_t HttpTransport::Impl::Transfer::onWrite(char *data, size_t size, size_t count, void *self) {
    auto *t = static_cast<Transfer *>(self);
    const size_t length = size * count;
    t->lastPiece = std::chrono::steady_clock::now();
    if (t->redirect) return length;
    if (t->collect) {
        // Past the limit the rest is read and dropped until the coroutine stops the transfer.
        if (!t->cut) {
            t->collectPiece(data, static_cast<qsizetype>(length));
            if (t->cut && t->impl) t->impl->wake(t);
        }
        return length;
    }
    if (t->queued >= kMaxQueued) {
        t->paused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    t->queue.emplace_back(data, static_cast<qsizetype>(length));
    t->queued += static_cast<qsizetype>(length);
    if (t->impl) t->impl->wake(t);
    return length;
}

size_t HttpTransport::Impl::Transfer::onRead(char *data, size_t size, size_t count, void *self) {
    auto *t = static_cast<Transfer *>(self);
    const qint64 left = t->body.size() - t->readPos;
    const size_t n = std::min(static_cast<size_t>(left), size * count);
    if (n > 0) std::memcpy(data, t->body.constData() + t->readPos, n);
    t->readPos += static_cast<qint64>(n);
    return n;
}

int HttpTransport::Impl::Transfer::onSeek(void *self, curl_off_t offset, int origin) {
    auto *t = static_cast<Transfer *>(self);
    if (origin != SEEK_SET) return CURL_SEEKFUNC_CANTSEEK;
    if (offset < 0 || offset > t->body.size()) return CURL_SEEKFUNC_FAIL;
    if (t->onceOnly && t->readPos > 0) return CURL_SEEKFUNC_FAIL;
    t->readPos = offset;
    return CURL_SEEKFUNC_OK;
}

int HttpTransport::Impl::Transfer::onAttempt(void *self, char *, char *, int, int) {
    auto *t = static_cast<Transfer *>(self);
    if (++t->attempts == 1) return CURL_PREREQFUNC_OK;
    t->resendRefused = true;
    return CURL_PREREQFUNC_ABORT;
}

HttpTransport::Impl::Impl(HttpTransport *owner) : q(owner) {
    CurlGlobal::ensure();
    multi = curl_multi_init();
    curl_multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, &Impl::onSocket);
    curl_multi_setopt(multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(multi, CURLMOPT_TIMERFUNCTION, &Impl::onTimer);
    curl_multi_setopt(multi, CURLMOPT_TIMERDATA, this);
    curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, kMaxConnectionsPerHost);
    curlTimer.setSingleShot(true);
    curlTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&curlTimer, &QTimer::timeout, q,
                     [this] { socketAction(CURL_SOCKET_TIMEOUT, 0); });
    deadlineTimer.setSingleShot(true);
    deadlineTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&deadlineTimer, &QTimer::timeout, q, [this] { checkDeadlines(); });
}

HttpTransport::Impl::~Impl() {
    curlTimer.stop();
    deadlineTimer.stop();
    for (const Spare &kept : spare) {
        curl_easy_cleanup(kept.easy);
        curl_slist_free_all(kept.headerList);
    }
    curl_multi_cleanup(multi);
    for (auto &[fd, watch] : watches) {
        delete watch.read;
        delete watch.write;
    }
}

int HttpTransport::Impl::onSocket(CURL *, curl_socket_t fd, int what, void *impl, void *) {
    static_cast<Impl *>(impl)->watchSocket(fd, what);
    return 0;
}

int HttpTransport::Impl::onTimer(CURLM *, long ms, void *impl) {
    auto *d = static_cast<Impl *>(impl);
    if (ms < 0) {
        d->curlTimer.stop();
    } else if (!d->closing) {
        // Kept as well when kicked: a coroutine may run an event loop of its own before the
        // kick. Curl replaces the timer once the kick has run.
        d->curlTimer.start(static_cast<int>(std::min<long>(ms, INT_MAX)));
        if (ms == 0 && d->acting > 0) d->kick = true;
    }
    return 0;
}

void HttpTransport::Impl::watchSocket(curl_socket_t fd, int what) {
    if (what == CURL_POLL_REMOVE) {
        const auto it = watches.find(fd);
        if (it == watches.end()) return;
        // The notifiers stay for the next use of this descriptor number (a kept-alive
        // connection taken up again, or a new socket given the same number), which spares
        // making two notifiers for every request of a long queue.
        it->second.wantRead = it->second.wantWrite = false;
        // Curl closes the descriptor next or keeps the connection idle: off at once, unless
        // this action may take the connection up again before the event loop polls.
        if (acting > 0)
            settling.push_back(fd);
        else
            applyWatch(it->second);
        return;
    }
    Watch &w = watches[fd];
    w.wantRead = what == CURL_POLL_IN || what == CURL_POLL_INOUT;
    w.wantWrite = what == CURL_POLL_OUT || what == CURL_POLL_INOUT;
    if (w.wantRead && !w.read) {
        w.read = new QSocketNotifier(fd, QSocketNotifier::Read, q);
        QObject::connect(w.read, &QSocketNotifier::activated, q,
                         [this, fd] { notified(fd, CURL_CSELECT_IN); });
    }
    if (w.wantWrite && !w.write) {
        w.write = new QSocketNotifier(fd, QSocketNotifier::Write, q);
        QObject::connect(w.write, &QSocketNotifier::activated, q,
                         [this, fd] { notified(fd, CURL_CSELECT_OUT); });
    }
    applyWatch(w);
}

void HttpTransport::Impl::applyWatch(Watch &w) {
    if (w.read) w.read->setEnabled(w.wantRead);
    if (w.write) w.write->setEnabled(w.wantWrite);
}

// Turns off the notifiers of the sockets that curl let go during the action and did not
// take up again.
void HttpTransport::Impl::settleWatches() {
    for (const curl_socket_t fd : std::exchange(settling, {})) {
        const auto it = watches.find(fd);
        if (it != watches.end()) applyWatch(it->second);
    }
}

void HttpTransport::Impl::notified(curl_socket_t fd, int event) {
    const auto it = watches.find(fd);
    if (it == watches.end()) return;
    Watch &w = it->second;
    // Still on though curl let the socket go (an event loop run inside the action): an idle
    // connection the server closed stays readable, so it is turned off instead of told.
    if (!(event == CURL_CSELECT_IN ? w.wantRead : w.wantWrite)) {
        applyWatch(w);
        return;
    }
    socketAction(fd, event);
}

void HttpTransport::Impl::socketAction(curl_socket_t fd, int events) {
    const std::weak_ptr<char> alive = lifetime;
    ++acting;
    act(fd, events);
    // A coroutine may have destroyed the transport.
    if (alive.expired()) return;
    while (kick && !closing) {
        kick = false;
        act(CURL_SOCKET_TIMEOUT, 0);
        if (alive.expired()) return;
    }
    if (--acting == 0) settleWatches();
}

void HttpTransport::Impl::act(curl_socket_t fd, int events) {
    int running = 0;
    curl_multi_socket_action(multi, fd, events, &running);
#ifdef TCP_QUICKACK
    // Acknowledge what was just read at once. Otherwise a server that writes the head and
    // the body of a small answer separately (Nagle on its side) waits for our delayed ACK,
    // which costs 40 ms per request on Linux.
    const auto watched = watches.find(fd);
    if ((events & CURL_CSELECT_IN) && watched != watches.end() && watched->second.wantRead) {
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
    }
#endif
    collectFinished();
    wakeReady();
}

// A transfer started by a coroutine that an answer resumed (the next request of an upload
// queue) leaves now: the other coroutines that action resumes (the other upload's answer,
// what the screens hear) come after it is on the wire, not before. Only queues what ended:
// the action's own loop resumes them.
void HttpTransport::Impl::sendStarted() {
    kick = false;
    int running = 0;
    curl_multi_socket_action(multi, CURL_SOCKET_TIMEOUT, 0, &running);
    collectFinished();
}

void HttpTransport::Impl::collectFinished() {
    int left = 0;
    while (CURLMsg *msg = curl_multi_info_read(multi, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        CURL *easy = msg->easy_handle;
        const CURLcode code = msg->data.result;
        char *priv = nullptr;
        curl_easy_getinfo(easy, CURLINFO_PRIVATE, &priv);
        auto *t = reinterpret_cast<Transfer *>(priv);
        curl_multi_remove_handle(multi, easy);
        t->added = false;
        t->finish(code);
        wake(t);
    }
}

void HttpTransport::Impl::wake(Transfer *t) {
    if (t->inReady) return;
    t->inReady = true;
    ready.push_back(t);
}

// Resumes waiting coroutines. Any of them may destroy the transport, so nothing of it is
// touched once that happened.
void HttpTransport::Impl::wakeReady() {
    const std::weak_ptr<char> alive = lifetime;
    while (!ready.empty() && !closing) {
        Transfer *t = ready.front();
        ready.pop_front();
        t->inReady = false;
        if (auto h = std::exchange(t->waiter, {})) {
            h.resume();
            if (alive.expired()) return;
        }
    }
}

void HttpTransport::Impl::watchDeadline(std::chrono::steady_clock::time_point deadline) {
    using namespace std::chrono;
    if (closing || deadline >= deadlineArmed) return;
    deadlineArmed = deadline;
    const auto wait = duration_cast<milliseconds>(deadline - steady_clock::now()) + 1ms;
    deadlineTimer.start(int(std::clamp<qint64>(wait.count(), 0, INT_MAX)));
}

void HttpTransport::Impl::checkDeadlines() {
    using namespace std::chrono;
    deadlineArmed = steady_clock::time_point::max();
    const auto now = steady_clock::now();
    auto next = steady_clock::time_point::max();
    std::vector<Transfer *> late;
    for (Transfer *t : transfers) {
        if (t->done) continue;
        if (t->deadline <= now && !t->waitGoesOn(now))
            late.push_back(t);
        else
            next = std::min(next, t->deadline);
    }
    if (next != steady_clock::time_point::max()) watchDeadline(next);
    for (Transfer *t : late) {
        const auto limit = t->headDone ? t->bodyTimeout : t->headTimeout;
        t->fail(HttpFailure::Timeout,
                QStringLiteral("%1 within %2 ms")
                    .arg(t->headDone ? QStringLiteral("no more of the answer body")
                                     : QStringLiteral("answer head not complete"))
                    .arg(limit.count()));
        wake(t);
    }
    wakeReady();
}

void HttpTransport::Impl::forget(Transfer *t) {
    transfers.erase(std::remove(transfers.begin(), transfers.end(), t), transfers.end());
    if (t->inReady) {
        ready.erase(std::remove(ready.begin(), ready.end(), t), ready.end());
        t->inReady = false;
    }
    t->impl = nullptr;
}

void HttpTransport::Impl::shutdown() {
    closing = true;
    curlTimer.stop();
    deadlineTimer.stop();
    while (!transfers.empty()) {
        Transfer *t = transfers.back();
        t->fail(HttpFailure::Canceled, QStringLiteral("transport closed"));
        forget(t);
        if (auto h = std::exchange(t->waiter, {})) h.resume();
    }
}

QCoro::Task<HttpResponse> HttpTransport::Impl::perform(HttpRequest request,
                                                       std::optional<HttpSink> sink) {
    if (closing) throw HttpError(HttpFailure::Canceled, QStringLiteral("transport closed"));
    QUrl url = request.url;
    QByteArray target =
        request.encodedUrl.isEmpty() ? url.toEncoded(QUrl::RemoveFragment) : request.encodedUrl;
    for (int hop = 0;; ++hop) {
        auto t = std::make_unique<Transfer>(this, request, target, !sink);
        if (sink) t->cancelCheck = sink->canceled;
        t->start(request.headTimeout);
        for (;;) {
            if (t->failure) throw t->error();
            if (sink && t->headDone && !t->redirect && !t->headSeen) {
                t->headSeen = true;
                const bool stream = !sink->onHead || sink->onHead(t->response);
                if (!t->impl)
                    throw HttpError(HttpFailure::Canceled, QStringLiteral("transport closed"));
                if (!stream) t->switchToCollecting();
            }
            if (t->cut && !t->done) t->stopEarly();
            while (!t->collect && !t->queue.empty() && !t->failure) {
                const QByteArray piece = std::move(t->queue.front());
                t->queue.pop_front();
                t->queued -= piece.size();
                const bool more = !sink->onData || sink->onData(piece);
                if (!t->impl)
                    throw HttpError(HttpFailure::Canceled, QStringLiteral("transport closed"));
                if (!more)
                    t->fail(HttpFailure::Canceled, QStringLiteral("receiver refused the data"));
            }
            if (t->failure) continue;
            if (t->done) break;
            if (t->paused && t->queue.empty()) {
                t->unpause();
                continue;
            }
            co_await TransferWait{&t->waiter};
        }

        if (!t->redirect) co_return std::move(t->response);

        const QByteArray location = t->response.header("location");
        if (url.isEmpty()) url = QUrl::fromEncoded(target);
        const QUrl next = url.resolved(QUrl::fromEncoded(location));
        if (hop >= kMaxRedirects)
            throw HttpError(HttpFailure::Redirect, QStringLiteral("too many redirects"));
        if (!next.isValid() || !sameOrigin(url, next))
            throw HttpError(
                HttpFailure::Redirect,
                QStringLiteral("redirect leaves the origin: %1").arg(QString::fromUtf8(location)));
        const int status = t->response.status;
        const bool toGet =
            status == 303 ? !isMethod(request.method, "HEAD")
                          : (status == 301 || status == 302) && isMethod(request.method, "POST");
        if (toGet) {
            request.method = "GET";
            request.body.clear();
            request.headers.removeIf([](const QPair<QByteArray, QByteArray> &h) {
                return h.first.compare("content-type", Qt::CaseInsensitive) == 0 ||
                       h.first.compare("content-length", Qt::CaseInsensitive) == 0;
            });
        }
        url = next;
        target = url.toEncoded(QUrl::RemoveFragment);
    }
}

HttpTransport::HttpTransport(QObject *parent) : QObject(parent), d(std::make_unique<Impl>(this)) {}

HttpTransport::~HttpTransport() {
    // Coroutines still waiting resume here with Canceled, while the transport is whole.
    d->shutdown();
}

QCoro::Task<HttpResponse> HttpTransport::send(HttpRequest request) {
    return d->perform(std::move(request), std::nullopt);
}

QCoro::Task<HttpResponse> HttpTransport::send(HttpRequest request, HttpSink sink) {
    return d->perform(std::move(request), std::move(sink));
}

void HttpTransport::setCaFile(const QString &path) {
    d->caFile = QFile::encodeName(path);
}
