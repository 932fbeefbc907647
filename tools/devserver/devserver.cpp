/*
 * Runs an HTTP or HTTPS server on a background thread and sends every request through one handler.
 * The handler can record the request and asks the test controls for a fault. It then either
 * answers early, or matches a route installed by the route groups and runs it under the context
 * mutex, and finally may reshape how the answer's bytes are delivered. start() opens the data
 * folder, seeding demo content if enabled, then binds and listens. stop() flags stopping, ends the
 * listen loop, shuts down lingering connections, joins the thread and closes the context. The
 * public helpers take the context mutex and open the data folder lazily, so they also work before
 * start().
 */
#include "devserver.h"

#include "accountroutes.h"
#include "adminroutes.h"
#include "certificate.h"
#include "demoseeder.h"
#include "fileroutes.h"
#include "router.h"
#include "secrets.h"
#include "servercontext.h"
#include "shareroutes.h"
#include "testcontrols.h"
#include "trashroutes.h"
#include "uploadroutes.h"

#include <QTemporaryDir>

#include <httplib.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

#ifdef __linux__
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

namespace devserver {

namespace {

// 256u << 20 = 268,435,456 bytes (256 MiB), the largest request body the server accepts.
constexpr size_t maxBody = 256u << 20;
// Size of the thread pool that start() gives the server for handling connections.
constexpr int workerThreads = 16;

// Where the bytes of an answer come from before a fault reshapes their delivery.
struct BodySource {
    // Used when the answer was a plain body rather than a content provider.
    std::string body;
    httplib::ContentProvider provider;
    // Length of the real answer. Offsets at or beyond it get filler.
    size_t length = 0;

    // Writes at most length bytes starting at offset, from the stored body or through the original
    // provider. Beyond the real length it writes up to 4096 spaces per call.
    bool write(size_t offset, size_t length, httplib::DataSink &sink) const {
        if (offset >= this->length) {
            // Past the real answer (a drop declared more than there is): filler.
            const std::string pad(std::min<size_t>(length, 4096), ' ');
            return sink.write(pad.data(), pad.size());
        }
        // Clamps to the real data. For example, a 1000-byte answer asked for 500 bytes at offset
        // 800 yields 200.
        length = std::min(length, this->length - offset);
        if (!provider) return sink.write(body.data() + offset, length);
        // The proxy forwards writes and writability to the outer sink. Its done is a no-op, so the
        // wrapped provider cannot end the response; the reshaping provider decides that.
        httplib::DataSink proxy;
        proxy.write = [&sink](const char *d, size_t l) { return sink.write(d, l); };
        proxy.is_writable = [&sink] { return sink.is_writable(); };
        proxy.done = [] {};
        return provider(offset, length, proxy);
    }
};

// Idle keep-alive connections would hold stop() for the whole keep-alive timeout, and the
// library offers no handle on them: find our accepted sockets and shut them down. With a
// peer port, only the connection from that port.
#if defined(__linux__) || defined(_WIN32)
int portOf(const sockaddr_storage &address) {
    // Returns -1 for any other address family, which never equals a bound port.
    if (address.ss_family == AF_INET)
        return int(ntohs(reinterpret_cast<const sockaddr_in *>(&address)->sin_port));
    if (address.ss_family == AF_INET6)
        return int(ntohs(reinterpret_cast<const sockaddr_in6 *>(&address)->sin6_port));
    return -1;
}

// Both lookups must succeed. A listening socket has no peer, so getpeername fails for it and it is
// never shut down. A negative peerPort matches any peer.
template <typename Socket> bool isConnectionTo(Socket s, int port, int peerPort) {
    sockaddr_storage local{};
    sockaddr_storage peer{};
    socklen_t localLen = sizeof local;
    socklen_t peerLen = sizeof peer;
    if (getsockname(s, reinterpret_cast<sockaddr *>(&local), &localLen) != 0 ||
        getpeername(s, reinterpret_cast<sockaddr *>(&peer), &peerLen) != 0)
        return false;
    return portOf(local) == port && (peerPort < 0 || portOf(peer) == peerPort);
}
#endif

// Shuts down both directions of every accepted socket on port, or only the one from peerPort. This
// makes blocked reads and writes on those connections fail.
void shutdownConnections(int port, int peerPort = -1) {
#if defined(__linux__)
    DIR *dir = opendir("/proc/self/fd");
    if (!dir) return;
    while (dirent *e = readdir(dir)) {
        const int fd = std::atoi(e->d_name);
        // Skips the standard streams and the listing's own descriptor. "." and ".." parse as 0 and
        // are skipped too.
        if (fd <= 2 || fd == dirfd(dir)) continue;
        if (isConnectionTo(fd, port, peerPort)) ::shutdown(fd, SHUT_RDWR);
    }
    closedir(dir);
#elif defined(_WIN32)
    // Windows lists no process's sockets, but a socket is a kernel handle: a small multiple of
    // four. Asking a handle that is no socket for its address fails harmlessly.
    for (SOCKET s = 4; s < 0x10000; s += 4)
        if (isConnectionTo(s, port, peerPort)) ::shutdown(s, SD_BOTH);
#else
    // On other platforms nothing is shut down.
    Q_UNUSED(port);
    Q_UNUSED(peerPort);
#endif
}

} // namespace

// Members are built in declaration order, so ctx and router exist before the route groups that use
// them. Each group installs its routes into router in the constructor.
struct DevServer::Impl {
    explicit Impl(Options o)
        : ctx(std::move(o)), files(ctx), accounts(ctx), uploads(ctx), trash(ctx), shares(ctx),
          admin(ctx) {
        accounts.install(router);
        files.install(router);
        uploads.install(router);
        trash.install(router);
        shares.install(router);
        admin.install(router);
    }

    ServerContext ctx;
    Router router;
    FileRoutes files;
    AccountRoutes accounts;
    UploadRoutes uploads;
    TrashRoutes trash;
    ShareRoutes shares;
    AdminRoutes admin;
    TestControls controls;
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    std::unique_ptr<QTemporaryDir> certDir;
    int port = 0;
    // Set before ctx.open runs, so open() is attempted only once even if it fails.
    bool opened = false;

    // First use of the data folder: load or create the state, seed the demo when asked.
    void open() {
        // Callers hold the context mutex.
        if (opened) return;
        opened = true;
        if (!ctx.open() || !ctx.options().demo) return;
        QString user;
        // Prefers the first account whose role is user and falls back to the first account of any
        // role. With no accounts, nothing is seeded.
        for (const auto &u : std::as_const(ctx.state().users))
            if (user.isEmpty() && u.role == "user") user = u.username;
        if (user.isEmpty() && !ctx.state().users.isEmpty())
            user = ctx.state().users.first().username;
        if (!user.isEmpty()) DemoSeeder(ctx).seed(user);
    }

    // Sleeps in small steps; false when the server is stopping meanwhile.
    bool pause(int ms) {
        // Polls every 10 ms, so stop() interrupts a long stall within about that time.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            if (ctx.stopping()) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return !ctx.stopping();
    }

    // Keeps the raw query text after '?' beside the parsed query, and lowercases header names.
    void record(const httplib::Request &req, const Call &call) {
        RecordedRequest r;
        r.method = QByteArray::fromStdString(req.method);
        r.path = call.path;
        const auto q = req.target.find('?');
        if (q != std::string::npos)
            r.rawQuery = QByteArray::fromStdString(req.target.substr(q + 1));
        r.query = call.query;
        for (const auto &[name, value] : req.headers)
            r.headers.append(
                {QByteArray::fromStdString(name).toLower(), QByteArray::fromStdString(value)});
        r.body = QByteArray::fromStdString(req.body);
        controls.record(std::move(r));
    }

    // Each fault kind acts at a fixed point. StallHead waits before anything else and answers 503
    // if stopping meanwhile. Status replaces the answer entirely. OffsetMismatch and an early Drop
    // apply only to upload chunks. Vanish runs the route and then cuts the connection. A late
    // Drop, StallBody and Unsized run the route and then reshape its answer.
    void handle(const httplib::Request &req, httplib::Response &res) {
        Call call(req, res);
        if (ctx.options().recordRequests) record(req, call);
        const auto fault = controls.take(QByteArray::fromStdString(req.method), call.path);
        if (fault && fault->kind == Fault::Kind::StallHead && !pause(fault->stallMs)) {
            res.status = 503;
            return;
        }
        if (fault && fault->kind == Fault::Kind::Status) {
            res.status = fault->status;
            res.set_content(fault->body.toStdString(), fault->contentType.toStdString());
            return;
        }
        QString uploadId;
        const bool chunk = UploadRoutes::isChunk(req.method, call.path, &uploadId);
        // If answerMismatch declines, the request carries on normally.
        if (fault && chunk && fault->kind == Fault::Kind::OffsetMismatch) {
            std::lock_guard lock(ctx.mutex());
            if (uploads.answerMismatch(call, uploadId)) return;
        }
        // With applyFirst set, Drop skips this branch: the chunk is applied by route() and the
        // answer is cut afterwards.
        if (fault && chunk && fault->kind == Fault::Kind::Drop && !fault->applyFirst) {
            // The chunk is lost on the way: answer as if, but keep nothing.
            {
                std::lock_guard lock(ctx.mutex());
                const auto *upload = ctx.uploads().find(uploadId);
                // Reports the upload's stored offset unchanged, or 0 for an unknown upload.
                call.send(QJsonObject{{"offset", upload ? upload->offset : 0}, {"done", false}});
            }
            reshape(res, *fault);
            return;
        }
        route(call);
        if (fault && fault->kind == Fault::Kind::Vanish) {
            // Applied, but the answer is lost: writing it fails on the closed socket.
            shutdownConnections(port, req.remote_port);
            return;
        }
        if (fault && (fault->kind == Fault::Kind::Drop || fault->kind == Fault::Kind::StallBody ||
                      fault->kind == Fault::Kind::Unsized))
            reshape(res, *fault);
    }

    void route(Call &call) {
        const httplib::Request &req = call.req;
        // An unmatched request gets 405 when some route has this path with another method, and 404
        // otherwise.
        const Router::Route *r = router.match(req.method, req.path, call.captures);
        if (!r) {
            if (router.knowsPath(req.path))
                call.fail(405, "method_not_allowed", "Метод не поддерживается");
            else
                call.fail(404, "not_found", "Не найдено");
            return;
        }
        // The mutex is held through authentication and the admin check, then released before the
        // handler unless the route is marked locked. Any std::exception from a handler becomes a
        // 500 answer.
        std::unique_lock lock(ctx.mutex());
        if (r->access != Router::Access::Public && !ctx.authenticate(call)) return;
        if (r->access == Router::Access::Admin && !call.admin) {
            call.fail(403, "forbidden", "Недостаточно прав");
            return;
        }
        if (!r->locked) lock.unlock();
        try {
            r->handler(call);
        } catch (const std::exception &e) {
            call.fail(500, "error", QStringLiteral("Внутренняя ошибка сервера: %1").arg(e.what()));
        }
    }

    // Delivers the answer as the fault asks: cut after dropAfter bytes, or stall midway.
    void reshape(httplib::Response &res, const Fault &fault) {
        // The answer is moved into a shared BodySource because the providers installed below run
        // after this function returns.
        auto source = std::make_shared<BodySource>();
        if (res.content_provider_) {
            source->provider = res.content_provider_;
            source->length = res.content_length_;
        } else {
            source->body = res.body;
            source->length = res.body.size();
        }
        const std::string type = res.get_header_value("Content-Type");
        if (fault.kind == Fault::Kind::Unsized) {
            res.body.clear();
            res.content_provider_ = nullptr;
            removeBodyHeaders(res);
            // Chunked delivery with no declared length, in pieces of up to 64 KiB. A 150,000-byte
            // answer goes out as 65,536, 65,536 and 18,928 bytes, then ends.
            res.set_chunked_content_provider(
                type, [source](size_t offset, httplib::DataSink &sink) {
                    if (offset >= source->length) {
                        sink.done();
                        return true;
                    }
                    const size_t piece = std::min<size_t>(64 * 1024, source->length - offset);
                    return source->write(offset, piece, sink);
                });
            return;
        }
        // A negative dropAfter counts as 0.
        const size_t drop = static_cast<size_t>(std::max<qint64>(0, fault.dropAfter));
        if (fault.kind == Fault::Kind::Drop) {
            // The declared length always exceeds what is sent, so the client sees a short body.
            // With a 1000-byte answer and drop 300, 300 bytes are sent. With drop 5000, 5001 bytes
            // are declared and bytes 1000 to 4999 are filler.
            const size_t declared = std::max(source->length, drop + 1);
            const int stallMs = fault.stallMs;
            install(res, declared, type,
                    [this, source, drop, stallMs](size_t offset, size_t length,
                                                  httplib::DataSink &sink) {
                        // Closes the connection mid-body, after stallMs (the sent part is
                        // then surely taken in before the connection goes).
                        if (offset >= drop) {
                            pause(stallMs);
                            return false;
                        }
                        return source->write(offset, std::min(length, drop - offset), sink);
                    });
            return;
        }
        // The stall point is dropAfter, capped at the length, or the middle when it is 0. A
        // 1000-byte answer with drop 0 sends bytes 0 to 499, stalls, then sends 500 to 999.
        const size_t first = drop > 0 ? std::min(drop, source->length) : source->length / 2;
        const int stallMs = fault.stallMs;
        install(
            res, source->length, type,
            [this, source, first, stallMs](size_t offset, size_t length, httplib::DataSink &sink) {
                // If stop() begins during the stall, returning false closes the connection.
                if (offset == first && !pause(stallMs)) return false;
                // Caps each write at the stall point so no piece crosses it.
                const size_t end = offset < first ? first : source->length;
                return source->write(offset, std::min(length, end - offset), sink);
            });
    }

    // An existing provider only has its function and length replaced, keeping its headers. A plain
    // body has its Content-Type and Content-Length removed first, because set_content_provider
    // sets them again.
    static void install(httplib::Response &res, size_t length, const std::string &type,
                        httplib::ContentProvider provider) {
        res.body.clear();
        if (res.content_provider_) {
            res.content_provider_ = std::move(provider);
            res.content_length_ = length;
            return;
        }
        removeBodyHeaders(res);
        res.set_content_provider(length, type, std::move(provider));
    }

    // Case-insensitive, because header names may arrive in any case.
    static void removeBodyHeaders(httplib::Response &res) {
        for (auto it = res.headers.begin(); it != res.headers.end();)
            it = (qstricmp(it->first.c_str(), "Content-Type") == 0 ||
                  qstricmp(it->first.c_str(), "Content-Length") == 0)
                     ? res.headers.erase(it)
                     : std::next(it);
    }
};

DevServer::DevServer(Options options) : d(std::make_unique<Impl>(std::move(options))) {}

// Stops and joins the server thread before Impl and its context are destroyed.
DevServer::~DevServer() {
    stop();
}

bool DevServer::start() {
    // Calling start() again while running does nothing and reports success.
    if (d->thread.joinable()) return true;
    // Cleared so that a restart after stop() does not find pause() already aborting.
    d->ctx.stopping() = false;
#ifdef SIGPIPE
    // A peer that goes away mid-answer must not end the process hosting the server (Windows
    // has no such signal: a failed send just fails).
    std::signal(SIGPIPE, SIG_IGN);
#endif
    {
        std::lock_guard lock(d->ctx.mutex());
        d->open();
    }
    const Options &o = d->ctx.options();
    // The certificate and key live in a temporary folder kept as a member, so certificatePath()
    // can point clients at it while the server runs.
    if (o.tls) {
        d->certDir = std::make_unique<QTemporaryDir>();
        if (!d->certDir->isValid() || !Certificate::generate(d->certDir->path())) return false;
        const QByteArray cert = QFile::encodeName(Certificate::certPath(d->certDir->path()));
        const QByteArray key = QFile::encodeName(Certificate::keyPath(d->certDir->path()));
        d->server = std::make_unique<httplib::SSLServer>(cert.constData(), key.constData());
    } else {
        d->server = std::make_unique<httplib::Server>();
    }
    if (!d->server->is_valid()) return false;
    auto &s = *d->server;
    // The server creates the task queue through this factory, so the pool gets workerThreads
    // threads.
    s.new_task_queue = [] { return new httplib::ThreadPool(workerThreads); };
    s.set_payload_max_length(maxBody);
    s.set_tcp_nodelay(true);
    s.set_keep_alive_max_count(1000);
    s.set_read_timeout(30);
    s.set_write_timeout(30);
    const auto handler = [this](const httplib::Request &req, httplib::Response &res) {
        d->handle(req, res);
    };
    // The pattern matches every path, so each request reaches handle(), and router does the real
    // matching.
    s.Get(".*", handler);
    s.Post(".*", handler);
    s.Put(".*", handler);
    s.Patch(".*", handler);
    s.Delete(".*", handler);
    const std::string host = o.host.toStdString();
    // Port 0 asks for any free port, and the chosen one is kept in d->port.
    if (o.port == 0) {
        d->port = s.bind_to_any_port(host);
        if (d->port <= 0) return false;
    } else {
        if (!s.bind_to_port(host, o.port)) return false;
        d->port = o.port;
    }
    {
        std::lock_guard lock(d->ctx.mutex());
        const QString hostPart = o.host.contains(':') ? "[" + o.host + "]" : o.host;
        d->ctx.setBaseUrl(
            QStringLiteral("%1://%2:%3").arg(o.tls ? "https" : "http", hostPart).arg(d->port));
    }
    d->thread = std::thread([this] { d->server->listen_after_bind(); });
    // stop() right after start() must find the loop running, or it would never end.
    for (int i = 0; i < 500 && !d->server->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // Returns true even if the loop has not reported running after the wait of at most 500 × 2 ms.
    return true;
}

// The order of steps matters. Setting stopping first makes pending pause() calls return. stop()
// ends the accept loop, and shutting connections frees workers held by idle keep-alives, so join
// can finish. The context is closed only if open() ran.
void DevServer::stop() {
    if (!d->thread.joinable()) return;
    d->ctx.stopping() = true;
    d->server->stop();
    shutdownConnections(d->port);
    d->thread.join();
    d->server.reset();
    std::lock_guard lock(d->ctx.mutex());
    if (d->opened) d->ctx.close();
}

int DevServer::port() const {
    return d->port;
}

QString DevServer::baseUrl() const {
    std::lock_guard lock(d->ctx.mutex());
    return d->ctx.baseUrl();
}

// Empty when TLS is off, because no certificate was generated.
QString DevServer::certificatePath() const {
    return d->certDir ? Certificate::certPath(d->certDir->path()) : QString();
}

QList<RecordedRequest> DevServer::requests() const {
    return d->controls.requests();
}
void DevServer::clearRequests() {
    d->controls.clearRequests();
}
void DevServer::addFault(const Fault &fault) {
    d->controls.addFault(fault);
}
void DevServer::clearFaults() {
    d->controls.clearFaults();
}

// Like the other helpers below, opens the data folder on demand and persists any change right
// away.
QString DevServer::createPairingCode(const QString &username) {
    std::lock_guard lock(d->ctx.mutex());
    d->open();
    const QString code = d->ctx.createPairingCode(username);
    d->ctx.persist();
    return code;
}

// Returns an empty token for an unknown user. Tokens issued here are recorded as an app session
// from 127.0.0.1.
QString DevServer::issueToken(const QString &username, const QString &device) {
    std::lock_guard lock(d->ctx.mutex());
    d->open();
    if (!d->ctx.state().user(username)) return {};
    const QString token = d->ctx.issueToken(username, device, "app", "127.0.0.1");
    d->ctx.persist();
    return token;
}

// A new salt is drawn on every call, so the same password gives a different hash each time.
bool DevServer::setPassword(const QString &username, const QString &password) {
    std::lock_guard lock(d->ctx.mutex());
    d->open();
    StateStore::User *user = d->ctx.state().user(username);
    if (!user) return false;
    user->salt = Secrets::salt();
    user->hash = Secrets::hashPassword(password, user->salt);
    d->ctx.persist();
    return true;
}

QString DevServer::userRoot(const QString &username) const {
    return d->ctx.userRoot(username);
}

qint64 DevServer::usage(const QString &username) {
    std::lock_guard lock(d->ctx.mutex());
    d->open();
    return d->ctx.usage(username);
}

// Changes the option in place under the context mutex.
void DevServer::setChunkSize(qint64 bytes) {
    std::lock_guard lock(d->ctx.mutex());
    d->ctx.options().chunkSize = bytes;
}

void DevServer::setSetup(bool setup) {
    std::lock_guard lock(d->ctx.mutex());
    d->ctx.options().setup = setup;
}

} // namespace devserver
