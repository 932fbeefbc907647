#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <memory>

namespace devserver {

// One request as it reached the server, for wire-form assertions.
struct RecordedRequest {
    QByteArray method;
    QString path;                                 // decoded URL path
    QByteArray rawQuery;                          // as sent, without '?'
    QList<QPair<QString, QString>> query;         // form-decoded, in order
    QList<QPair<QByteArray, QByteArray>> headers; // names lower-cased
    QByteArray body;

    QByteArray header(const QByteArray &lowerName) const;
    QString queryValue(const QString &key) const;
};

// A fault applied to the next matching requests.
struct Fault {
    enum class Kind {
        StallHead, // wait stallMs before answering at all
        StallBody, // send the head and part of the body, then wait stallMs
        Drop,      // close the connection after dropAfter bytes of the answer body (and stallMs)
        Status,    // answer status with body (JSON) instead of the real handler
        OffsetMismatch, // upload chunk: answer 409 "offset_mismatch" with the real offset
        Unsized,        // the real answer in chunked coding, without a declared length
        Vanish,         // run the real handler, then close the connection before any answer
    };
    Kind kind = Kind::Status;
    QByteArray method{};  // empty: any method
    QString pathPrefix{}; // request path starts with this; empty: any path
    int times = 1;        // matching requests it applies to; -1: every one
    int stallMs = 0;
    qint64 dropAfter = 0;
    bool applyFirst = false; // Drop on an upload chunk: store the chunk before dropping
    int status = 500;
    QByteArray body{}; // Status: answer body; empty gives an empty body
    QByteArray contentType = "application/json";
};

struct Account {
    QString username{};
    QString password{};
    QString displayName{};
    QString role = "user";     // "admin" or "user"
    qint64 quota = 10LL << 30; // bytes
    bool disabled = false;
};

struct Options {
    QString host = "127.0.0.1";
    int port = 0;               // 0: an ephemeral port
    QString dataDir;            // required; created when missing
    bool demo = false;          // seed the demo drive
    bool setup = false;         // report the server as waiting for setup
    qint64 chunkSize = 8 << 20; // chunk size asked of upload clients
    bool tls = false;           // serve https with a generated self-signed certificate
    QList<Account> accounts;    // empty: "admin"/"admin" (admin) and "demo"/"demo"
    bool recordRequests = true; // keep the request log (the demo program turns it off)
    int usageRecountMs = 2000;  // a user's kept drive usage is counted again when older
};

// The reference server: real files under dataDir, accounts, tokens, trash, share links,
// resumable uploads, streamed downloads and thumbnails. Serves on its own threads.
class DevServer {
public:
    explicit DevServer(Options options);
    ~DevServer();
    DevServer(const DevServer &) = delete;
    DevServer &operator=(const DevServer &) = delete;

    bool start(); // binds and starts serving; false when binding failed
    void stop();  // stops serving and joins the threads
    int port() const;
    QString baseUrl() const;         // e.g. http://127.0.0.1:43121
    QString certificatePath() const; // PEM of the generated certificate when tls

    // Test controls; all thread-safe.
    QList<RecordedRequest> requests() const;
    void clearRequests();
    void addFault(const Fault &fault);
    void clearFaults();
    QString createPairingCode(const QString &username); // a fresh one-time code
    QString issueToken(const QString &username, const QString &device = "test");
    // As the seeded accounts get theirs: any password, past the API's rules.
    bool setPassword(const QString &username, const QString &password);
    QString userRoot(const QString &username) const; // the user's drive on disk
    qint64 usage(const QString &username);           // drive bytes as the quota checks see them
    void setChunkSize(qint64 bytes);
    void setSetup(bool setup);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace devserver
