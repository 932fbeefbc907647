#pragma once

#include "apiexception.h"
#include "entrytable.h"
#include "httptransport.h"
#include "json.h"
#include "records.h"
#include "uploadanswer.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// Query members in order. A null QVariant leaves the member out; a QStringList repeats
// the key once per element.
using QueryItems = QList<QPair<QString, QVariant>>;
using HeaderList = QList<QPair<QByteArray, QByteArray>>;

struct RequestOptions {
    QueryItems query;
    std::optional<JsonFields> body;
    std::optional<QByteArray> bytes;
    std::optional<std::chrono::milliseconds> timeout; // default: the client's normal wait
};

// The client's one road to the server: one coroutine per endpoint. Every failure is an
// ApiException with a Russian message. The code after each co_await in this class reads
// only coroutine locals, so a client destroyed while a request is in flight is harmless.
class ApiClient {
public:
    explicit ApiClient(QString baseUrl, std::shared_ptr<HttpTransport> http = {},
                       std::optional<QString> token = std::nullopt,
                       std::function<void()> onUnauthorized = {});

    static QString normalizeServer(const QString &text);
    // Why a normalized address cannot serve as the base address, "" when it can.
    static QString addressError(const QString &normalized);
    // Form encoding of a query: UTF-8, only letters, digits and "-._~" left as they are.
    static QByteArray encodeQuery(const QueryItems &query);
    // An id from the server as exactly one path segment.
    static QByteArray pathSegment(const QString &id);

    const QString &baseUrl() const { return m_baseUrl; }
    const std::optional<QString> &token() const { return m_token; }
    void setToken(std::optional<QString> token);
    void setOnUnauthorized(std::function<void()> hook) { m_onUnauthorized = std::move(hook); }
    std::shared_ptr<HttpTransport> httpClient() const { return m_http; }
    // The waits for head and body: 30 s for requests and 300 s for upload chunks.
    // Tests shorten them.
    void setTimeouts(std::chrono::milliseconds normal, std::chrono::milliseconds upload);

    QUrl uri(const QString &path, const QueryItems &query = {}) const;
    HeaderList authHeaders() const;

    // Decoded JSON answer, or QJsonValue::Undefined when there is none.
    QCoro::Task<QJsonValue> request(QByteArray method, QString path, RequestOptions options = {});
    QCoro::Task<QJsonObject> obj(QByteArray method, QString path, QueryItems query = {},
                                 std::optional<JsonFields> body = std::nullopt);
    static QList<Entry> entries(const QJsonObject &answer);

    // Account and sign-in
    QCoro::Task<ServerInfo> info();
    QCoro::Task<LoginResult> login(QString login, QString password, QString device);
    QCoro::Task<LoginResult> pair(QString code, QString device);
    QCoro::Task<> logout();
    QCoro::Task<MeResult> me();
    QCoro::Task<User> updateMe(QString displayName);
    QCoro::Task<> changePassword(QString oldPassword, QString newPassword);
    QCoro::Task<QList<DeviceSession>> mySessions();
    QCoro::Task<> revokeMySession(QString id);

    // Files
    QCoro::Task<QList<Entry>> list(QString path);
    // The same listing as a compact table, read as the answer arrives: what a folder of a
    // million entries is held in.
    QCoro::Task<EntryTable> listTable(QString path);
    QCoro::Task<QList<Entry>> search(QString text);
    QCoro::Task<QList<Entry>> recent();
    QCoro::Task<PhotosResult> photos(qint64 offset);
    QCoro::Task<Entry> mkdir(QString path);
    QCoro::Task<Entry> rename(QString path, QString name);
    QCoro::Task<BatchResult> move(QStringList paths, QString to);
    QCoro::Task<BatchResult> copy(QStringList paths, QString to);
    QCoro::Task<BatchResult> remove(QStringList paths); // "delete": moves to the trash

    // Trash
    QCoro::Task<QList<TrashItem>> trash();
    QCoro::Task<BatchResult> restore(QStringList ids);
    QCoro::Task<BatchResult> purge(QStringList ids);
    QCoro::Task<> emptyTrash();

    // Share links
    QCoro::Task<QList<ShareLink>> shares(std::optional<QString> path = std::nullopt);
    QCoro::Task<ShareLink> createShare(QString path, QDateTime expiresAt, QString password);
    QCoro::Task<> deleteShare(QString id);

    // Uploads
    QCoro::Task<UploadAnswer> uploadCreate(QString path, qint64 size, QDateTime mtime);
    QCoro::Task<qint64> uploadOffset(QString id);
    QCoro::Task<UploadAnswer> uploadChunk(QString id, qint64 offset, QByteArray bytes);
    QCoro::Task<> uploadCancel(QString id);

    // Downloads, images and addresses
    QUrl downloadUri(const QString &path) const;
    // Streams the file's body into file; never holds it whole in memory.
    QCoro::Task<> downloadTo(QString path, QString file,
                             std::function<void(qint64 received, qint64 total)> onProgress,
                             std::function<bool()> isCanceled);
    QString thumbUrl(const QString &path, int size) const;
    QString webdavUrl() const { return m_baseUrl + QStringLiteral("/dav/"); }

    // Administration
    QCoro::Task<AdminStats> adminStats();
    QCoro::Task<QList<User>> adminUsers();
    QCoro::Task<User> adminCreateUser(QString username, QString password, QString displayName,
                                      QString role, qint64 quota);
    QCoro::Task<User> adminUpdateUser(QString id, JsonFields changes);
    QCoro::Task<> adminDeleteUser(QString id, bool keepFiles);
    QCoro::Task<ServerSettings> adminSettings();
    QCoro::Task<ServerSettings> adminSaveSettings(ServerSettings settings);
    QCoro::Task<QList<ActivityEvent>> adminActivity();
    QCoro::Task<QList<DeviceSession>> adminSessions();
    QCoro::Task<> adminRevokeSession(QString id);

private:
    // Raises the ApiException of an error answer (calling onUnauthorized on an expired
    // session).
    [[noreturn]] static void raiseAnswer(const HttpResponse &response,
                                         const std::function<void()> &onUnauthorized);
    QString idPath(const char *prefix, const QString &id) const;
    // request() without decoding a successful answer: the transport's failures and the
    // server's error answers become ApiExceptions here.
    QCoro::Task<HttpResponse> exchange(QByteArray method, QString path, RequestOptions options);
    // The request of exchange() with its headers, body and waits, without its address.
    HttpRequest prepared(QByteArray method, RequestOptions &options) const;
    // Sends a prepared request; what names it in the log is label.
    QCoro::Task<HttpResponse> send(HttpRequest request, QString label);
    // The uploads collection's address, encoded: made and checked once.
    const QByteArray &uploadsUrl() const;

    QString m_baseUrl;
    std::shared_ptr<HttpTransport> m_http;
    std::optional<QString> m_token;
    QByteArray m_authorization; // the header's value, made once per token
    mutable QByteArray m_uploadsUrl;
    std::function<void()> m_onUnauthorized;
    std::chrono::milliseconds m_timeout{30000};
    std::chrono::milliseconds m_uploadTimeout{300000};
};
