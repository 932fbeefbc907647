/*
 * Implements the client for the server's /api/v1 endpoints over a shared HttpTransport. Each
 * endpoint builds its address with uri and the bearer header, then sends through send or exchange.
 * Answers of status 400 and above become ApiException through raiseAnswer, and transport failures
 * become network ApiExceptions with fixed texts. Listings are either streamed into an
 * EntryTableStream or parsed on a worker when large, and downloads stream straight into a file.
 * Upload create and chunk requests write their body and address by hand.
 */
#include "apiclient.h"

#include "entrylisting.h"
#include "logcategories.h"
#include "offthread.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

using namespace std::chrono_literals;

namespace {

// Fixed messages for network failures; the kind of failure decides which one is raised.
const QString kTimeoutText = QStringLiteral("Сервер не отвечает. Проверьте подключение.");
const QString kTlsText =
    QStringLiteral("Не удалось установить защищённое соединение (проблема с сертификатом).");
const QString kConnectText =
    QStringLiteral("Не удалось подключиться к серверу. Проверьте адрес и сеть.");
const QString kDownloadConnectText = QStringLiteral("Не удалось подключиться к серверу.");

// Status 0 with code network marks a failure that happened before any answer. Timeouts and TLS
// problems get their own texts, and every other failure gets the connect text.
ApiException transportFailure(const HttpError &e) {
    switch (e.failure()) {
    case HttpFailure::Timeout:
        return ApiException(0, QStringLiteral("network"), kTimeoutText);
    case HttpFailure::Tls:
        return ApiException(0, QStringLiteral("network"), kTlsText);
    default:
        return ApiException(0, QStringLiteral("network"), kConnectText);
    }
}

QString serverErrorText(int status) {
    return QStringLiteral("Ошибка сервера (%1)").arg(status);
}

// jsonMap turns each array element into the object that T::fromJson takes, and the records keep
// the array's order.
template <typename T> QList<T> recordsOf(const QJsonObject &answer, const QString &member) {
    QList<T> out;
    const QJsonArray items = jsonList(answer.value(member));
    out.reserve(items.size());
    for (const QJsonValue &item : items)
        out.append(T::fromJson(jsonMap(item)));
    return out;
}

JsonFields pathsBody(const QString &key, const QStringList &values) {
    return {{key, QJsonArray::fromStringList(values)}};
}

// The RFC 3986 unreserved set: letters, digits and -._~ pass unescaped. A UTF-8 byte above 127
// matches none of these ranges, so it is always escaped.
bool isUnreserved(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// Form encoding: a blank becomes +, and every other byte outside the unreserved set becomes
// upper-case %XX. For example, "a b/é" gives a+b%2F%C3%A9.
void appendFormEncoded(QByteArray &out, const QString &text) {
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = text.toUtf8();
    for (char c : utf8) {
        if (isUnreserved(c)) {
            out += c;
        } else if (c == ' ') {
            out += '+';
        } else {
            // The cast comes first so that the shift works on 0 to 255; a negative char would
            // index outside hex.
            const auto u = static_cast<unsigned char>(c);
            out += '%';
            out += hex[u >> 4];
            out += hex[u & 15];
        }
    }
}

QString variantText(const QVariant &v) {
    // Booleans are written as true or false explicitly; any other type goes through
    // QVariant::toString.
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return v.toString();
}

// A short write (a disk filling up midway, a file size limit) sets no error of its own;
// writing the rest either goes on or fails with the system's reason.
bool writeAll(QFile &file, QByteArrayView data) {
    // file.write may take fewer bytes than it is given, so the loop resubmits the rest. A result
    // of 0 or -1 stops the loop, leaving errorString for the caller.
    while (!data.isEmpty()) {
        const qint64 written = file.write(data.data(), data.size());
        if (written <= 0) return false;
        data = data.sliced(written);
    }
    return true;
}

// A JSON answer is decoded only when the server says it is JSON.
bool isJson(const HttpResponse &response) {
    // An empty body or any other content type counts as not JSON, even when its text would parse.
    return !response.body.isEmpty() && response.header("content-type").contains("application/json");
}

QJsonValue decodeAnswer(const HttpResponse &response) {
    if (!isJson(response)) return QJsonValue(QJsonValue::Undefined);
    QJsonParseError error{};
    QJsonDocument doc = QJsonDocument::fromJson(response.body, &error);
    // Invalid UTF-8 makes QJsonDocument fail. The round trip through QString replaces the bad
    // sequences, so the rest can still be parsed.
    if (error.error == QJsonParseError::IllegalUTF8String)
        doc = QJsonDocument::fromJson(QString::fromUtf8(response.body).toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) return QJsonValue(QJsonValue::Undefined);
    // Anything that is neither an object nor an array, or any parse failure, yields Undefined.
    if (doc.isObject()) return doc.object();
    if (doc.isArray()) return doc.array();
    return QJsonValue(QJsonValue::Undefined);
}

// An upload's answer: read from its bytes, or decoded the general way when the reader leaves
// the text to it.
UploadAnswer uploadAnswerOf(const HttpResponse &response) {
    if (isJson(response)) {
        if (std::optional<UploadAnswer> answer = readUploadAnswer(response.body)) return *answer;
    }
    return UploadAnswer::fromJson(jsonMap(decodeAnswer(response)));
}

// The entries of a listing's successful answer: read from its bytes, or through QJsonDocument
// when the reader leaves the text to it; the same records either way. Takes and shares
// nothing, so a large answer is read on a worker thread.
QList<Entry> listingEntries(const HttpResponse &response) {
    if (isJson(response)) {
        if (std::optional<QList<Entry>> entries = readEntryListing(response.body)) return *entries;
    }
    return entriesOf(jsonMap(decodeAnswer(response)));
}

// Takes the same two paths as listingEntries, and builds the table from the generic entries when
// the byte reader declines.
EntryTable listingTable(const HttpResponse &response) {
    if (isJson(response)) {
        if (std::optional<EntryTable> table = readEntryTable(response.body)) return *table;
    }
    return EntryTable::fromEntries(entriesOf(jsonMap(decodeAnswer(response))));
}

// Answers up to this size are read at once; larger ones (from about 600 entries) on a worker.
constexpr qsizetype kListOffThreadBytes = 128 * 1024;

} // namespace

// A null transport is replaced by a fresh HttpTransport of the client's own.
ApiClient::ApiClient(QString baseUrl, std::shared_ptr<HttpTransport> http,
                     std::optional<QString> token, std::function<void()> onUnauthorized)
    : m_baseUrl(std::move(baseUrl)),
      m_http(http ? std::move(http) : std::make_shared<HttpTransport>()), m_token(std::move(token)),
      m_onUnauthorized(std::move(onUnauthorized)) {
    // Goes through setToken so that m_authorization is built the same way here as on every later
    // change.
    setToken(std::move(m_token));
}

void ApiClient::setToken(std::optional<QString> token) {
    m_token = std::move(token);
    // The header value is built once per token because every request reuses it. With no token it
    // stays empty, and authHeaders then sends nothing.
    m_authorization = m_token ? "Bearer " + m_token->toUtf8() : QByteArray();
}

QString ApiClient::normalizeServer(const QString &text) {
    QString s = text.trimmed();
    if (s.isEmpty()) return {};
    // The scheme is case-insensitive: "HTTPS://host" must not become "http://HTTPS://host".
    static const QString schemes[] = {QStringLiteral("http://"), QStringLiteral("https://")};
    bool hasScheme = false;
    for (const QString &scheme : schemes) {
        if (s.startsWith(scheme, Qt::CaseInsensitive)) {
            // Only the scheme's letters change case; the rest of the address is kept as typed.
            s.replace(0, scheme.size(), scheme);
            hasScheme = true;
            break;
        }
    }
    if (!hasScheme) s.prepend(QStringLiteral("http://"));
    // Slashes and the blanks between them go together, so that normalizing is idempotent;
    // the scheme's own slashes stay, and an address with nothing after them is no address.
    const qsizetype schemeEnd = s.indexOf(QLatin1String("://")) + 3;
    while (s.size() > schemeEnd && (s.back() == QLatin1Char('/') || s.back().isSpace()))
        s.chop(1);
    if (s.size() == schemeEnd) return {};
    return s;
}

// Returns an empty string when the address passes and the message otherwise. It checks characters
// only, on text that normalizeServer has already trimmed.
QString ApiClient::addressError(const QString &normalized) {
    // "?" or "#" would carry every endpoint into the query or the fragment, to the server's
    // root; a blank belongs in no address.
    for (const QChar c : normalized) {
        if (c == QLatin1Char('?') || c == QLatin1Char('#') || c.isSpace())
            return QStringLiteral("Адрес сервера не может содержать пробелы, «?» и «#». "
                                  "Введите его, например 192.168.1.10:8080");
    }
    return {};
}

// Null values are skipped, a list repeats its key once per element, and an empty value writes the
// bare key with no =. For example, path "a b", tag [x, y] and flag true give
// path=a+b&tag=x&tag=y&flag=true.
QByteArray ApiClient::encodeQuery(const QueryItems &query) {
    QByteArray out;
    auto add = [&out](const QString &key, const QString &value) {
        if (!out.isEmpty()) out += '&';
        appendFormEncoded(out, key);
        if (!value.isEmpty()) {
            out += '=';
            appendFormEncoded(out, value);
        }
    };
    for (const auto &[key, value] : query) {
        if (value.isNull()) continue;
        if (value.typeId() == QMetaType::QStringList) {
            for (const QString &element : value.toStringList())
                add(key, element);
        } else if (value.typeId() == QMetaType::QVariantList) {
            for (const QVariant &element : value.toList())
                add(key, variantText(element));
        } else {
            add(key, variantText(value));
        }
    }
    return out;
}

// Escapes like the query, except that a blank becomes %20, because + has no meaning in a path.
// When every byte is unreserved, the UTF-8 bytes are returned without building a second buffer.
QByteArray ApiClient::pathSegment(const QString &id) {
    const QByteArray utf8 = id.toUtf8();
    // The server's ids usually need no escape: every chunk of an upload names its id twice.
    if (std::all_of(utf8.cbegin(), utf8.cend(), isUnreserved)) return utf8;
    QByteArray out;
    out.reserve(3 * utf8.size());
    static const char hex[] = "0123456789ABCDEF";
    for (char c : utf8) {
        if (isUnreserved(c)) {
            out += c;
        } else {
            const auto u = static_cast<unsigned char>(c);
            out += '%';
            out += hex[u >> 4];
            out += hex[u & 15];
        }
    }
    return out;
}

// Upload chunks use the second value. Every other request uses the first, unless its options carry
// their own timeout.
void ApiClient::setTimeouts(std::chrono::milliseconds normal, std::chrono::milliseconds upload) {
    m_timeout = normal;
    m_uploadTimeout = upload;
}

QUrl ApiClient::uri(const QString &path, const QueryItems &query) const {
    // Base and path are parsed together. A base with no scheme or host, or one that already
    // carries a query or fragment, throws before any request is made. The query from encodeQuery
    // is set as already-encoded text.
    QUrl url = QUrl::fromEncoded((m_baseUrl + path).toUtf8(), QUrl::TolerantMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty() || url.hasQuery() ||
        url.hasFragment())
        throw ApiException(0, QStringLiteral("error"),
                           QStringLiteral("Неверный адрес сервера: %1").arg(m_baseUrl));
    const QByteArray q = encodeQuery(query);
    if (!q.isEmpty()) url.setQuery(QString::fromLatin1(q), QUrl::StrictMode);
    return url;
}

HeaderList ApiClient::authHeaders() const {
    if (!m_token) return {};
    return {{QByteArrayLiteral("Authorization"), m_authorization}};
}

QString ApiClient::idPath(const char *prefix, const QString &id) const {
    // An empty, "." or ".." segment would be folded into another endpoint on the way.
    if (id.isEmpty() || id == QLatin1String(".") || id == QLatin1String(".."))
        throw ApiException(0, QStringLiteral("error"),
                           QStringLiteral("Сервер прислал неверный идентификатор"));
    return QString::fromLatin1(prefix) + QString::fromLatin1(pathSegment(id));
}

QCoro::Task<QJsonValue> ApiClient::request(QByteArray method, QString path,
                                           RequestOptions options) {
    // An error status has already thrown inside send, so only answers below 400 reach
    // decodeAnswer.
    const HttpResponse response =
        co_await exchange(std::move(method), std::move(path), std::move(options));
    co_return decodeAnswer(response);
}

// Not a coroutine: the request is made before the caller's first wait, and a bad address
// fails the caller as it would inside one.
QCoro::Task<HttpResponse> ApiClient::exchange(QByteArray method, QString path,
                                              RequestOptions options) {
    HttpRequest req = prepared(std::move(method), options);
    // The address is built from path before path is moved into send; in the other order it would
    // be built from a moved-from string.
    req.url = uri(path, options.query);
    return send(std::move(req), std::move(path));
}

HttpRequest ApiClient::prepared(QByteArray method, RequestOptions &options) const {
    HttpRequest req;
    req.method = std::move(method);
    req.headers = authHeaders();
    // Raw bytes win over a JSON body when both are set. The bytes are moved out of options, which
    // is why options is taken by reference. A single timeout covers both the wait for the head and
    // the wait for the body.
    if (options.bytes) {
        req.headers.append(
            {QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/octet-stream")});
        req.body = std::move(*options.bytes);
    } else if (options.body) {
        req.headers.append(
            {QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
        req.body = encodeJson(*options.body);
    }
    req.headTimeout = req.bodyTimeout = options.timeout.value_or(m_timeout);
    return req;
}

const QByteArray &ApiClient::uploadsUrl() const {
    // Cached on first use, because every chunk of every upload needs it; nothing is cached when
    // uri throws.
    if (m_uploadsUrl.isEmpty())
        m_uploadsUrl = uri(QStringLiteral("/api/v1/uploads")).toEncoded(QUrl::RemoveFragment);
    return m_uploadsUrl;
}

QCoro::Task<HttpResponse> ApiClient::send(HttpRequest req, QString path) {
    const QByteArray method = req.method;
    // Everything used after the wait is copied now: the client may be gone by then.
    const std::shared_ptr<HttpTransport> http = m_http;
    const std::function<void()> onUnauthorized = m_onUnauthorized;

    HttpResponse response;
    bool failed = false;
    HttpFailure failure = HttpFailure::Other;
    QString detail;
    try {
        response = co_await http->send(std::move(req));
    } catch (const HttpError &e) {
        failed = true;
        failure = e.failure();
        detail = e.detail();
    }
    // Every transport failure leaves as an ApiException with status 0 and code network; its detail
    // goes only to the debug log.
    if (failed) {
        qCDebug(lcNet) << method << path << "failed:" << detail;
        throw transportFailure(HttpError(failure, detail));
    }
    qCDebug(lcAnswers).noquote() << method << path << "answered" << response.status
                                 << response.body.size() << "bytes";
    // Statuses of 400 and above never return from here, since raiseAnswer throws. Every status
    // below 400 reaches the caller as an answer.
    if (response.status >= 400) raiseAnswer(response, onUnauthorized);
    co_return response;
}

void ApiClient::raiseAnswer(const HttpResponse &response,
                            const std::function<void()> &onUnauthorized) {
    // Example: a 403 with a JSON body carrying code forbidden and an error text throws
    // ApiException(403, forbidden, that text, the body). A 502 with an HTML page throws status
    // 502, code error and the server error text, with no body. The callback runs only for a 401
    // with code unauthorized, and before the throw.
    const QJsonValue value = decodeAnswer(response);

    std::optional<QJsonObject> body;
    if (value.isObject()) body = value.toObject();
    QString code = body ? jsonStr(body->value(QStringLiteral("code"))) : QString();
    if (code.isEmpty()) code = QStringLiteral("error");
    QString message = body ? jsonStr(body->value(QStringLiteral("error"))) : QString();
    if (message.isEmpty()) message = serverErrorText(response.status);
    if (response.status == 401 && code == QLatin1String("unauthorized") && onUnauthorized)
        onUnauthorized();
    throw ApiException(response.status, code, message, body);
}

QCoro::Task<QJsonObject> ApiClient::obj(QByteArray method, QString path, QueryItems query,
                                        std::optional<JsonFields> body) {
    RequestOptions options;
    options.query = std::move(query);
    options.body = std::move(body);
    // Every record endpoint goes through here: query and JSON body go into the options, and the
    // answer is converted by jsonMap.
    co_return jsonMap(co_await request(std::move(method), std::move(path), std::move(options)));
}

QList<Entry> ApiClient::entries(const QJsonObject &answer) {
    // A static pass-through to entriesOf for callers that already hold a decoded answer.
    return entriesOf(answer);
}

// Account and sign-in

QCoro::Task<ServerInfo> ApiClient::info() {
    co_return ServerInfo::fromJson(
        co_await obj(QByteArrayLiteral("GET"), QStringLiteral("/api/v1/info")));
}

QCoro::Task<LoginResult> ApiClient::login(QString login, QString password, QString device) {
    JsonFields body{{QStringLiteral("username"), login},
                    {QStringLiteral("password"), password},
                    {QStringLiteral("device"), device},
                    {QStringLiteral("client"), QStringLiteral("app")}};
    co_return LoginResult::fromJson(co_await obj(
        QByteArrayLiteral("POST"), QStringLiteral("/api/v1/auth/login"), {}, std::move(body)));
}

QCoro::Task<LoginResult> ApiClient::pair(QString code, QString device) {
    JsonFields body{{QStringLiteral("code"), code}, {QStringLiteral("device"), device}};
    co_return LoginResult::fromJson(co_await obj(
        QByteArrayLiteral("POST"), QStringLiteral("/api/v1/auth/pair"), {}, std::move(body)));
}

QCoro::Task<> ApiClient::logout() {
    co_await request(QByteArrayLiteral("POST"), QStringLiteral("/api/v1/auth/logout"));
}

QCoro::Task<MeResult> ApiClient::me() {
    co_return MeResult::fromJson(
        co_await obj(QByteArrayLiteral("GET"), QStringLiteral("/api/v1/me")));
}

QCoro::Task<User> ApiClient::updateMe(QString displayName) {
    JsonFields body{{QStringLiteral("displayName"), displayName}};
    const QJsonObject answer =
        co_await obj(QByteArrayLiteral("PATCH"), QStringLiteral("/api/v1/me"), {}, std::move(body));
    // The updated user is nested under the user member of the answer, not given as the answer
    // itself.
    co_return User::fromJson(jsonMap(answer.value(QStringLiteral("user"))));
}

QCoro::Task<> ApiClient::changePassword(QString oldPassword, QString newPassword) {
    RequestOptions options;
    options.body = JsonFields{{QStringLiteral("oldPassword"), oldPassword},
                              {QStringLiteral("newPassword"), newPassword}};
    co_await request(QByteArrayLiteral("POST"), QStringLiteral("/api/v1/me/password"),
                     std::move(options));
}

QCoro::Task<QList<DeviceSession>> ApiClient::mySessions() {
    co_return recordsOf<DeviceSession>(
        co_await obj(QByteArrayLiteral("GET"), QStringLiteral("/api/v1/me/sessions")),
        QStringLiteral("sessions"));
}

QCoro::Task<> ApiClient::revokeMySession(QString id) {
    co_await request(QByteArrayLiteral("DELETE"), idPath("/api/v1/me/sessions/", id));
}

// Files

QCoro::Task<QList<Entry>> ApiClient::list(QString path) {
    RequestOptions options;
    options.query = {{QStringLiteral("path"), path}};
    // exchange throws for error statuses, so the response here is always a success.
    HttpResponse response = co_await exchange(
        QByteArrayLiteral("GET"), QStringLiteral("/api/v1/files/list"), std::move(options));
    // A folder of 100,000 entries is about 20 MiB of JSON: too long for the event loop.
    const bool large = response.body.size() > kListOffThreadBytes;
    // A named task: GCC 12 destroys non-trivial temporaries of a co_await expression twice.
    QCoro::Task<QList<Entry>> reading =
        offThread(large, [response = std::move(response)] { return listingEntries(response); });
    co_return co_await std::move(reading);
}

QCoro::Task<EntryTable> ApiClient::listTable(QString path) {
    const QString endpoint = QStringLiteral("/api/v1/files/list");
    // Makes two attempts: a streamed GET whose JSON is parsed as it arrives, then, when that
    // cannot finish, the same request again read whole. The sink's callbacks capture locals by
    // reference; they live only as long as this frame, and send is awaited before it ends.
    HttpRequest request;
    request.url = uri(endpoint, {{QStringLiteral("path"), path}});
    request.headers = authHeaders();
    request.headTimeout = request.bodyTimeout = m_timeout;
    // Everything used after the wait is copied now: the client may be gone by then.
    const std::shared_ptr<HttpTransport> http = m_http;
    const std::function<void()> onUnauthorized = m_onUnauthorized;
    // A copy kept for the second attempt, because request is moved into the first.
    HttpRequest again = request;

    // A listing is read as it arrives, and what is read is let go: a folder of a million
    // entries never holds its whole text. An error answer is kept and raised as any other.
    EntryTableStream stream;
    bool streamed = false;
    qint64 bytes = 0;
    HttpSink sink;
    sink.onHead = [&streamed, &stream](const HttpResponse &head) {
        // Only a 200 head with a JSON type is streamed. For any other head, streamed stays false
        // and the answer is handled below from response.body.
        streamed = head.status == 200 && head.header("content-type").contains("application/json");
        // A positive content length is handed to the stream; an unknown or zero length leaves it
        // unset.
        if (streamed && head.contentLength > 0) stream.setTotalSize(head.contentLength);
        return streamed;
    };
    bool refused = false;
    sink.onData = [&stream, &bytes, &refused](QByteArrayView piece) {
        bytes += piece.size();
        // A false from read means the stream declines this text. Returning false then stops the
        // transfer, and refused tells the cancel that follows apart from a real failure.
        refused = !stream.read(piece);
        return !refused;
    };
    HttpResponse response;
    std::optional<HttpError> failure;
    try {
        response = co_await http->send(std::move(request), std::move(sink));
    } catch (const HttpError &e) {
        failure = e;
    }
    // A text the reader leaves to the general road stopped the transfer: asked for again, whole.
    if (failure && !(refused && failure->failure() == HttpFailure::Canceled)) {
        qCDebug(lcNet) << "GET" << endpoint << "failed:" << failure->detail();
        throw transportFailure(*failure);
    }
    // The final read, with an empty piece and true, marks the end, and the stream may still
    // decline there. A declined stream sends the answer to the second request as well.
    const bool declined = refused || (streamed && !stream.read({}, true));
    if (streamed && !declined) {
        qCDebug(lcAnswers).noquote()
            << "GET" << endpoint << "answered" << response.status << bytes << "bytes";
        co_return stream.take();
    }
    // When nothing was streamed, an error status throws here with its collected body. Any other
    // status falls through to the whole read.
    if (!streamed) {
        qCDebug(lcAnswers).noquote() << "GET" << endpoint << "answered" << response.status
                                     << response.body.size() << "bytes";
        if (response.status >= 400) raiseAnswer(response, onUnauthorized);
    }
    // Not JSON, or JSON the reader leaves to QJsonDocument: the whole text, read the general way.
    failure.reset();
    try {
        // The same request again, this time without a sink, so the whole body comes back in
        // response.
        response = co_await http->send(std::move(again));
    } catch (const HttpError &e) {
        failure = e;
    }
    if (failure) {
        qCDebug(lcNet) << "GET" << endpoint << "failed:" << failure->detail();
        throw transportFailure(*failure);
    }
    qCDebug(lcAnswers).noquote() << "GET" << endpoint << "answered" << response.status
                                 << response.body.size() << "bytes";
    if (response.status >= 400) raiseAnswer(response, onUnauthorized);
    // From here on it works like list: error statuses throw, and a large body is parsed on a
    // worker.
    const bool large = response.body.size() > kListOffThreadBytes;
    QCoro::Task<EntryTable> reading = offThread(
        large, [response = std::move(response)] { return listingTable(response); });
    co_return co_await std::move(reading);
}

QCoro::Task<QList<Entry>> ApiClient::search(QString text) {
    QueryItems query{{QStringLiteral("q"), text}};
    co_return entriesOf(co_await obj(QByteArrayLiteral("GET"),
                                     QStringLiteral("/api/v1/files/search"), std::move(query)));
}

QCoro::Task<QList<Entry>> ApiClient::recent() {
    QueryItems query{{QStringLiteral("limit"), 100}};
    co_return entriesOf(co_await obj(QByteArrayLiteral("GET"),
                                     QStringLiteral("/api/v1/files/recent"), std::move(query)));
}

QCoro::Task<PhotosResult> ApiClient::photos(qint64 offset) {
    // Asks for one page of up to 200 photos, starting at offset.
    QueryItems query{{QStringLiteral("offset"), offset}, {QStringLiteral("limit"), 200}};
    co_return PhotosResult::fromJson(co_await obj(
        QByteArrayLiteral("GET"), QStringLiteral("/api/v1/files/photos"), std::move(query)));
}

QCoro::Task<Entry> ApiClient::mkdir(QString path) {
    JsonFields body{{QStringLiteral("path"), path}};
    co_return Entry::fromJson(co_await obj(
        QByteArrayLiteral("POST"), QStringLiteral("/api/v1/files/mkdir"), {}, std::move(body)));
}

QCoro::Task<Entry> ApiClient::rename(QString path, QString name) {
    JsonFields body{{QStringLiteral("path"), path}, {QStringLiteral("name"), name}};
    co_return Entry::fromJson(co_await obj(
        QByteArrayLiteral("POST"), QStringLiteral("/api/v1/files/rename"), {}, std::move(body)));
}

QCoro::Task<BatchResult> ApiClient::move(QStringList paths, QString to) {
    JsonFields body = pathsBody(QStringLiteral("paths"), paths);
    body.append({QStringLiteral("to"), to});
    co_return BatchResult::fromJson(co_await obj(
        QByteArrayLiteral("POST"), QStringLiteral("/api/v1/files/move"), {}, std::move(body)));
}

QCoro::Task<BatchResult> ApiClient::copy(QStringList paths, QString to) {
    JsonFields body = pathsBody(QStringLiteral("paths"), paths);
    body.append({QStringLiteral("to"), to});
    co_return BatchResult::fromJson(co_await obj(
        QByteArrayLiteral("POST"), QStringLiteral("/api/v1/files/copy"), {}, std::move(body)));
}

QCoro::Task<BatchResult> ApiClient::remove(QStringList paths) {
    // Deletion is a POST to /files/delete with the paths in the body, not an HTTP DELETE.
    co_return BatchResult::fromJson(co_await obj(QByteArrayLiteral("POST"),
                                                 QStringLiteral("/api/v1/files/delete"), {},
                                                 pathsBody(QStringLiteral("paths"), paths)));
}

// Trash

QCoro::Task<QList<TrashItem>> ApiClient::trash() {
    co_return recordsOf<TrashItem>(
        co_await obj(QByteArrayLiteral("GET"), QStringLiteral("/api/v1/trash")),
        QStringLiteral("items"));
}

QCoro::Task<BatchResult> ApiClient::restore(QStringList ids) {
    // Trash items are addressed by id, sent under ids in the same body shape that paths use.
    co_return BatchResult::fromJson(co_await obj(QByteArrayLiteral("POST"),
                                                 QStringLiteral("/api/v1/trash/restore"), {},
                                                 pathsBody(QStringLiteral("ids"), ids)));
}

QCoro::Task<BatchResult> ApiClient::purge(QStringList ids) {
    co_return BatchResult::fromJson(co_await obj(QByteArrayLiteral("POST"),
                                                 QStringLiteral("/api/v1/trash/delete"), {},
                                                 pathsBody(QStringLiteral("ids"), ids)));
}

QCoro::Task<> ApiClient::emptyTrash() {
    co_await request(QByteArrayLiteral("POST"), QStringLiteral("/api/v1/trash/empty"));
}

// Share links

QCoro::Task<QList<ShareLink>> ApiClient::shares(std::optional<QString> path) {
    QueryItems query;
    // With no path, the query stays empty and no filter is sent.
    if (path) query.append({QStringLiteral("path"), *path});
    co_return recordsOf<ShareLink>(
        co_await obj(QByteArrayLiteral("GET"), QStringLiteral("/api/v1/shares"), std::move(query)),
        QStringLiteral("shares"));
}

QCoro::Task<ShareLink> ApiClient::createShare(QString path, QDateTime expiresAt, QString password) {
    // An invalid expiresAt is sent as JSON null rather than left out; the password is sent as
    // given, even when empty.
    JsonFields body{{QStringLiteral("path"), path},
                    {QStringLiteral("password"), password},
                    {QStringLiteral("expiresAt"),
                     expiresAt.isValid() ? QJsonValue(isoUtc(expiresAt)) : QJsonValue()}};
    co_return ShareLink::fromJson(co_await obj(
        QByteArrayLiteral("POST"), QStringLiteral("/api/v1/shares"), {}, std::move(body)));
}

QCoro::Task<> ApiClient::deleteShare(QString id) {
    co_await request(QByteArrayLiteral("DELETE"), idPath("/api/v1/shares/", id));
}

// Uploads

QCoro::Task<UploadAnswer> ApiClient::uploadCreate(QString path, qint64 size, QDateTime mtime) {
    RequestOptions options;
    // prepared with empty options adds only the auth header and the default timeout; the body and
    // its type are set below.
    HttpRequest req = prepared(QByteArrayLiteral("POST"), options);
    // The text encodeJson writes for these members, without a value for each first: one of
    // these goes out for every file.
    QByteArray &body = req.body;
    // encodeJson writes the path with its own escaping, and the final byte it wrote, the closing
    // brace, is dropped. Then ,"size":5 (for size 5), the optional mtime and ,"conflict":"rename"}
    // are appended.
    body = encodeJson({{QStringLiteral("path"), path}});
    body.chop(1); // its "}"
    body += ",\"size\":";
    body += QByteArray::number(size);
    if (mtime.isValid()) {
        body += ",\"mtime\":\"";
        body += isoUtc(mtime).toLatin1();
        body += '"';
    }
    // Every create request sends the conflict member as "rename"; no other value is used here.
    body += ",\"conflict\":\"rename\"}";
    req.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
    // encodedUrl takes the cached address, so no URL is parsed for each file.
    req.encodedUrl = uploadsUrl();
    co_return uploadAnswerOf(co_await send(std::move(req), QStringLiteral("/api/v1/uploads")));
}

QCoro::Task<qint64> ApiClient::uploadOffset(QString id) {
    const QJsonObject answer =
        co_await obj(QByteArrayLiteral("GET"), idPath("/api/v1/uploads/", id));
    co_return jsonInt(answer.value(QStringLiteral("offset")));
}

QCoro::Task<UploadAnswer> ApiClient::uploadChunk(QString id, qint64 offset, QByteArray bytes) {
    // idPath is called first for its check, so a bad id throws before the body is prepared; its
    // result only labels the log in send.
    const QString path = idPath("/api/v1/uploads/", id);
    RequestOptions options;
    options.bytes = std::move(bytes);
    // Chunks use the upload timeout instead of the general one.
    options.timeout = m_uploadTimeout;
    HttpRequest req = prepared(QByteArrayLiteral("PUT"), options);
    // The uploads' address with the id as one segment and the offset as the query.
    const QByteArray &base = uploadsUrl();
    const QByteArray segment = pathSegment(id);
    const QByteArray at = QByteArray::number(offset);
    // The 9 covers the / and ?offset=. For example, id abc at offset 1048576 gives the uploads
    // address followed by /abc?offset=1048576.
    req.encodedUrl.reserve(base.size() + segment.size() + at.size() + 9);
    req.encodedUrl.append(base).append('/').append(segment).append("?offset=").append(at);
    co_return uploadAnswerOf(co_await send(std::move(req), path));
}

QCoro::Task<> ApiClient::uploadCancel(QString id) {
    co_await request(QByteArrayLiteral("DELETE"), idPath("/api/v1/uploads/", id));
}

// Downloads, images and addresses

QUrl ApiClient::downloadUri(const QString &path) const {
    return uri(QStringLiteral("/api/v1/files/download"), {{QStringLiteral("path"), path}});
}

QString ApiClient::thumbUrl(const QString &path, int size) const {
    // FullyEncoded keeps the escapes that encodeQuery wrote, so the text works as an image address
    // in the views.
    return uri(QStringLiteral("/api/v1/files/thumb"),
               {{QStringLiteral("path"), path}, {QStringLiteral("size"), size}})
        .toString(QUrl::FullyEncoded);
}

QCoro::Task<> ApiClient::downloadTo(QString path, QString file,
                                    std::function<void(qint64, qint64)> onProgress,
                                    std::function<bool()> isCanceled) {
    HttpRequest req;
    req.url = downloadUri(path);
    req.headers = authHeaders();
    req.headTimeout = m_timeout;
    req.bodyTimeout = 0ms; // a large file may take as long as it takes

    // Shared with the sink, which lives inside the transport while the body streams.
    struct State {
        QFile out;
        qint64 received = 0;
        qint64 total = 0;
        bool canceled = false;
        QString fileError;
    };
    // A shared pointer, because the sink's lambdas and this coroutine both hold the state, so it
    // outlives whichever finishes first.
    auto state = std::make_shared<State>();
    state->out.setFileName(file);

    HttpSink sink;
    sink.onHead = [state](const HttpResponse &head) {
        // A head that is not 200 returns false before the file is opened, so an error answer never
        // truncates an existing file; its body is read below.
        if (head.status != 200) return false;
        state->total = head.contentLength > 0 ? head.contentLength : 0;
        // Unbuffered: the pieces are many KiB each anyway, and a write that fails midway then
        // reports its reason, where flushing a buffer reports an unknown error.
        if (!state->out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
            state->fileError = state->out.errorString();
        // Returns true even when opening failed: onData then stops at the first piece, and the
        // recorded fileError is what gets raised.
        return true;
    };
    sink.onData = [state, onProgress, isCanceled](QByteArrayView piece) {
        if (!state->fileError.isEmpty()) return false;
        // Cancellation is checked before each write, so nothing more reaches the file once the
        // caller asks to stop.
        if (isCanceled && isCanceled()) {
            state->canceled = true;
            return false;
        }
        if (!writeAll(state->out, piece)) {
            state->fileError = state->out.errorString();
            return false;
        }
        state->received += piece.size();
        // total is 0 when the server gave no length, and onProgress then receives 0 as the total.
        if (onProgress) onProgress(state->received, state->total);
        return true;
    };
    // Also asked while nothing arrives, so a stalled answer can be given up.
    if (isCanceled) {
        sink.canceled = [state, isCanceled] {
            // Sticky: once canceled, later calls stay true without asking isCanceled again.
            state->canceled = state->canceled || isCanceled();
            return state->canceled;
        };
    }

    const std::shared_ptr<HttpTransport> http = m_http;
    HttpResponse response;
    std::optional<HttpError> failure;
    try {
        response = co_await http->send(std::move(req), std::move(sink));
    } catch (const HttpError &e) {
        failure = e;
    }
    // Closed before anything is decided, so the file is released on every path, whether the
    // download succeeded or throws.
    if (state->out.isOpen()) state->out.close();

    // Checks run in order: cancel, then the file error, then the transport failure. A write
    // failure that stopped the transfer is therefore raised as io, not as network.
    if (state->canceled)
        throw ApiException(0, QStringLiteral("canceled"), QStringLiteral("Скачивание отменено"));
    if (!state->fileError.isEmpty()) throw ApiException(0, QStringLiteral("io"), state->fileError);
    if (failure) {
        if (failure->failure() == HttpFailure::Timeout)
            throw ApiException(0, QStringLiteral("network"), kTimeoutText);
        throw ApiException(0, QStringLiteral("network"), kDownloadConnectText);
    }
    if (response.status != 200) {
        QString message = serverErrorText(response.status);
        // The round trip through QString lets a body with bad UTF-8 still parse; a non-JSON body
        // keeps the generic server text.
        const QJsonDocument doc =
            QJsonDocument::fromJson(QString::fromUtf8(response.body).toUtf8());
        if (doc.isObject()) {
            const QString text = jsonStr(doc.object().value(QStringLiteral("error")));
            if (!text.isEmpty()) message = text;
        }
        throw ApiException(response.status, QStringLiteral("error"), message);
    }
    // Closing may still fail, e.g. on a network file system that reports late.
    if (state->out.error() != QFileDevice::NoError)
        throw ApiException(0, QStringLiteral("io"), state->out.errorString());
}

// Administration

QCoro::Task<AdminStats> ApiClient::adminStats() {
    co_return AdminStats::fromJson(
        co_await obj(QByteArrayLiteral("GET"), QStringLiteral("/api/v1/admin/stats")));
}

QCoro::Task<QList<User>> ApiClient::adminUsers() {
    co_return recordsOf<User>(
        co_await obj(QByteArrayLiteral("GET"), QStringLiteral("/api/v1/admin/users")),
        QStringLiteral("users"));
}

QCoro::Task<User> ApiClient::adminCreateUser(QString username, QString password,
                                             QString displayName, QString role, qint64 quota) {
    JsonFields body{{QStringLiteral("username"), username},
                    {QStringLiteral("password"), password},
                    {QStringLiteral("displayName"), displayName},
                    {QStringLiteral("role"), role},
                    {QStringLiteral("quota"), quota}};
    co_return User::fromJson(co_await obj(
        QByteArrayLiteral("POST"), QStringLiteral("/api/v1/admin/users"), {}, std::move(body)));
}

QCoro::Task<User> ApiClient::adminUpdateUser(QString id, JsonFields changes) {
    co_return User::fromJson(co_await obj(
        QByteArrayLiteral("PATCH"), idPath("/api/v1/admin/users/", id), {}, std::move(changes)));
}

QCoro::Task<> ApiClient::adminDeleteUser(QString id, bool keepFiles) {
    RequestOptions options;
    // keepFiles adds files=keep to the query; without it, the query stays empty.
    if (keepFiles) options.query = {{QStringLiteral("files"), QStringLiteral("keep")}};
    co_await request(QByteArrayLiteral("DELETE"), idPath("/api/v1/admin/users/", id),
                     std::move(options));
}

QCoro::Task<ServerSettings> ApiClient::adminSettings() {
    co_return ServerSettings::fromJson(
        co_await obj(QByteArrayLiteral("GET"), QStringLiteral("/api/v1/admin/settings")));
}

QCoro::Task<ServerSettings> ApiClient::adminSaveSettings(ServerSettings settings) {
    // Returns the settings parsed from the server's answer, not the ones that were passed in.
    co_return ServerSettings::fromJson(co_await obj(QByteArrayLiteral("PUT"),
                                                    QStringLiteral("/api/v1/admin/settings"), {},
                                                    settings.toFields()));
}

QCoro::Task<QList<ActivityEvent>> ApiClient::adminActivity() {
    // Asks for up to 300 events in one request.
    QueryItems query{{QStringLiteral("limit"), 300}};
    co_return recordsOf<ActivityEvent>(co_await obj(QByteArrayLiteral("GET"),
                                                    QStringLiteral("/api/v1/admin/activity"),
                                                    std::move(query)),
                                       QStringLiteral("events"));
}

QCoro::Task<QList<DeviceSession>> ApiClient::adminSessions() {
    co_return recordsOf<DeviceSession>(
        co_await obj(QByteArrayLiteral("GET"), QStringLiteral("/api/v1/admin/sessions")),
        QStringLiteral("sessions"));
}

QCoro::Task<> ApiClient::adminRevokeSession(QString id) {
    co_await request(QByteArrayLiteral("DELETE"), idPath("/api/v1/admin/sessions/", id));
}
