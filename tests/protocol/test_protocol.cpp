// Every operation against the in-process reference server: the exact wire form of the
// request and the answer read into records.
#include "apiclient.h"
#include "coro.h"
#include "server.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using devserver::RecordedRequest;
using testsupport::run;
using Pairs = QList<QPair<QString, QString>>;

namespace {

template <typename T> QCoro::Task<> discard(QCoro::Task<T> task) {
    co_await std::move(task);
}

QByteArray randomBytes(qint64 n) {
    QByteArray b(n, Qt::Uninitialized);
    auto *gen = QRandomGenerator::global();
    for (qint64 i = 0; i < n; ++i)
        b[i] = char(gen->bounded(256));
    return b;
}

} // namespace

// Holds one reference server and one client for the whole run. QtTest runs the slots in the order
// they are declared, so later slots build on earlier ones: the token set in account(), the files
// and trash left by files(), and the sessions seen by admin().
class ProtocolTest : public QObject {
    Q_OBJECT

    testsupport::Server m_server;
    // Created only in initTestCase, after the server has started and its base URL is known. It is
    // held by pointer so it can be destroyed before the server is torn down.
    std::unique_ptr<ApiClient> m_api;

    // Gives a default-constructed request when nothing was recorded, so the compares that follow
    // fail normally instead of reading from an empty list.
    RecordedRequest last() const {
        const auto all = m_server->requests();
        return all.isEmpty() ? RecordedRequest{} : all.last();
    }

    // Checks the last request's method, path, decoded query (in order) and body.
    void expectWire(const QByteArray &method, const QString &path, const Pairs &query,
                    const QByteArray &body = {},
                    const QByteArray &contentType = "application/json") {
        const RecordedRequest r = last();
        QCOMPARE(r.method, method);
        QCOMPARE(r.path, path);
        QCOMPARE(r.query, query);
        QCOMPARE(r.body, body);
        // A request without a body must carry no content-type header at all. One with a body must
        // carry exactly the given type, which is JSON unless the caller says otherwise.
        QCOMPARE(r.header("content-type"), body.isEmpty() ? QByteArray() : contentType);
        // Every use of this helper comes after the token is set, so this checks that the header
        // carries exactly the client's current token after "Bearer ".
        QCOMPARE(r.header("authorization"),
                 "Bearer " + m_api->token().value_or(QString()).toUtf8());
    }

    // Creates an upload and, unless the server reports it done at creation (as a zero-byte file
    // is), sends the whole content as one chunk at offset 0. Returns the stored entry's path, or
    // an empty string when the answer has no entry.
    QString putFile(const QString &path, const QByteArray &bytes) {
        const UploadAnswer created = run(m_api->uploadCreate(path, bytes.size(), {}));
        if (created.done) return created.entry ? created.entry->path : QString();
        const UploadAnswer answer = run(m_api->uploadChunk(created.id.value_or(""), 0, bytes));
        return answer.entry ? answer.entry->path : QString();
    }

private slots:
    // If the server fails to start, QVERIFY stops the case here and no client is built.
    void initTestCase() {
        QVERIFY(m_server.start());
        m_api = std::make_unique<ApiClient>(m_server->baseUrl());
    }

    void cleanupTestCase() {
        // The client goes first, so nothing of it is still pending against a server that is being
        // torn down.
        m_api.reset();
        m_server.tearDown();
    }

    void normalizeServer_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("normalized");
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("blank") << "  \t "
                               << "";
        QTest::newRow("lan address") << " 192.168.1.10:8080/"
                                     << "http://192.168.1.10:8080";
        QTest::newRow("https prefix") << "https://host/base//"
                                      << "https://host/base";
        QTest::newRow("many slashes") << "https://host///"
                                      << "https://host";
        QTest::newRow("upper-case scheme") << "HTTPS://host/"
                                           << "https://host";
        QTest::newRow("mixed-case scheme") << "Http://host"
                                           << "http://host";
        QTest::newRow("slash alone") << "/"
                                     << "";
        QTest::newRow("scheme alone") << "https:///"
                                      << "";
        QTest::newRow("blanks between slashes") << "h / /"
                                                << "http://h";
        QTest::newRow("blank inside") << "my host:8080"
                                      << "http://my host:8080";
        QTest::newRow("fragment") << "h#"
                                  << "http://h#";
    }
    // Normalizing again changes nothing.
    void normalizeServer() {
        QFETCH(QString, typed);
        QFETCH(QString, normalized);
        QCOMPARE(ApiClient::normalizeServer(typed), normalized);
        QCOMPARE(ApiClient::normalizeServer(normalized), normalized);
    }

    // An address the endpoints cannot be appended to is refused before anything is sent.
    void addressError_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("refused");
        QTest::newRow("lan address") << "http://192.168.1.10:8080" << false;
        QTest::newRow("path prefix") << "https://host/base" << false;
        QTest::newRow("fragment") << "http://h#" << true;
        QTest::newRow("query") << "http://h?x" << true;
        QTest::newRow("query in the path") << "http://h/a?b=c" << true;
        QTest::newRow("blank") << "http://my host" << true;
        QTest::newRow("tab") << "http://h/a\tb" << true;
    }
    void addressError() {
        QFETCH(QString, address);
        QFETCH(bool, refused);
        // An empty message means the address is accepted; any text means it is refused.
        QCOMPARE(!ApiClient::addressError(address).isEmpty(), refused);
        // The client itself never sends to such an address either.
        bool thrown = false;
        try {
            // Builds a throwaway client and only asks it for an endpoint URL; nothing is sent.
            ApiClient(address).uri("/api/v1/info");
        } catch (const ApiException &) {
            thrown = true;
        }
        // Only query and fragment markers are required to make the client throw. Blank and tab
        // addresses are required to be refused by addressError alone.
        if (address.contains(u'?') || address.contains(u'#')) QVERIFY(thrown);
        // An accepted address must also give a URL without throwing.
        if (!refused) QVERIFY(!thrown);
    }

    // Ids from the server land in exactly one path segment of the URL that goes out.
    void idSegments_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QByteArray>("sent");
        // Slash, question mark, equals, hash and blank are percent-encoded, so "../admin/users"
        // travels as one segment "..%2Fadmin%2Fusers" and cannot climb out of /shares.
        QTest::newRow("ordinary") << "aZ09-_x" << QByteArray("/api/v1/shares/aZ09-_x");
        QTest::newRow("slash") << "a/b" << QByteArray("/api/v1/shares/a%2Fb");
        QTest::newRow("climb") << "../admin/users"
                               << QByteArray("/api/v1/shares/..%2Fadmin%2Fusers");
        QTest::newRow("query") << "x?y=1#z" << QByteArray("/api/v1/shares/x%3Fy%3D1%23z");
        QTest::newRow("blank") << "a b" << QByteArray("/api/v1/shares/a%20b");
    }
    void idSegments() {
        QFETCH(QString, id);
        QFETCH(QByteArray, sent);
        const QUrl url =
            m_api->uri("/api/v1/shares/" + QString::fromLatin1(ApiClient::pathSegment(id)));
        // Compared in fully encoded form, so the escapes themselves are checked, not a decoded
        // equivalent.
        QCOMPARE(url.toEncoded(QUrl::FullyEncoded), m_server->baseUrl().toUtf8() + sent);
    }

    // Ids that no encoding keeps in their own segment are refused before anything is sent.
    void foldingIdsRefused() {
        // Cleared first, so the final check proves that none of the three ids caused a request.
        m_server->clearRequests();
        // The empty id and the two dot segments are the cases taken here.
        for (const QString &id : {QString(), QString("."), QString("..")}) {
            try {
                run(m_api->deleteShare(id));
                QFAIL("a folding id was sent");
            } catch (const ApiException &e) {
                // Status 0 with code "error" marks a refusal made in the client, with no HTTP
                // answer behind it.
                QCOMPARE(e.status(), 0);
                QCOMPARE(e.code(), QString("error"));
            }
        }
        QVERIFY(m_server->requests().isEmpty());
    }

    // Null values are dropped with their key. Integers print in decimal. A string list repeats its
    // key once per element, in order. An empty string gives a bare key with no "=". Blanks become
    // "+" while literal "+", "&" and "=" are percent-encoded. "-._~" stays as it is, and other
    // text is encoded as UTF-8 bytes.
    void queryEncoding() {
        const QueryItems query{
            {"path", "/Мои файлы/a b"},        {"none", QVariant()}, {"n", 7},
            {"list", QStringList{"x", "y z"}}, {"empty", ""},        {"t", "-._~+&="}};
        QCOMPARE(ApiClient::encodeQuery(query),
                 QByteArray("path=%2F%D0%9C%D0%BE%D0%B8+%D1%84%D0%B0%D0%B9%D0%BB%D1%8B%2Fa+b"
                            "&n=7&list=x&list=y+z&empty&t=-._~%2B%26%3D"));
        // When every value is null, nothing at all is produced.
        QCOMPARE(ApiClient::encodeQuery({{"a", QVariant()}, {"b", QVariant()}}), QByteArray());
        // With only null items the URL gets no "?" either, so it equals the plain endpoint.
        QCOMPARE(m_api->uri("/api/v1/x", {{"a", QVariant()}}).toEncoded(),
                 m_server->baseUrl().toUtf8() + "/api/v1/x");
    }

    // Texts travel through the query and arrive unchanged after form decoding.
    void queryTexts_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("cyrillic and blank") << "/Документы/Отчёт за май";
        QTest::newRow("delimiters") << "a&b=c+d/e?f#g";
        QTest::newRow("percent") << "100% готово";
        QTest::newRow("emoji") << "фото 😀 ~._-";
        QTest::newRow("leading blank") << " x ";
    }
    void queryTexts() {
        QFETCH(QString, text);
        // This slot runs before account() sets a token; the check makes that precondition visible.
        QVERIFY(!m_api->token());
        // Without a token the server answers 401, which is enough to see what arrived.
        QVERIFY_THROWS_EXCEPTION(ApiException, run(m_api->search(text)));
        QCOMPARE(last().path, QString("/api/v1/files/search"));
        // The server decodes "+" as a blank, so the literal "+" in "c+d" arrives unchanged only if
        // it was sent percent-encoded.
        QCOMPARE(last().query, (Pairs{{"q", text}}));
    }

    void account() {
        // Server info is fetched with no token and no authorization header.
        const ServerInfo info = run(m_api->info());
        QCOMPARE(last().method, QByteArray("GET"));
        QCOMPARE(last().path, QString("/api/v1/info"));
        QVERIFY(last().header("authorization").isEmpty());
        QVERIFY(!info.name.isEmpty());
        QVERIFY(!info.setup);

        try {
            run(m_api->login("demo", "wrong", "Linux · test"));
            QFAIL("a wrong password signed in");
        } catch (const ApiException &e) {
            QCOMPARE(e.status(), 401);
            // The failed sign-in carries a code other than the "unauthorized" that a revoked
            // session gives further down, so the two cases can be told apart.
            QVERIFY(e.code() != "unauthorized");
            QVERIFY(!e.message().isEmpty());
        }

        const LoginResult login = run(m_api->login("demo", "demo", "Linux · стол & co"));
        // Members go out in this order, with "client" always "app". Non-ASCII text and "&" appear
        // as plain UTF-8 inside the JSON string.
        QCOMPARE(last().body, QByteArray("{\"username\":\"demo\",\"password\":\"demo\","
                                         "\"device\":\"Linux · стол & co\",\"client\":\"app\"}"));
        // Still no authorization header, because the token is only stored after this answer.
        QVERIFY(last().header("authorization").isEmpty());
        QVERIFY(!login.token.isEmpty());
        QCOMPARE(login.user.username, QString("demo"));
        QCOMPARE(login.userJson.value("username").toString(), QString("demo"));
        // From here on every call of this client carries the demo token, which expectWire checks.
        m_api->setToken(login.token);

        const MeResult me = run(m_api->me());
        expectWire("GET", "/api/v1/me", {});
        QCOMPARE(me.user.username, QString("demo"));
        QVERIFY(me.disk.total > 0);

        const User renamed = run(m_api->updateMe("Демо & «Ко»"));
        expectWire("PATCH", "/api/v1/me", {}, "{\"displayName\":\"Демо & «Ко»\"}");
        QCOMPARE(renamed.displayName, QString("Демо & «Ко»"));

        run(m_api->changePassword("demo", "demo-second"));
        expectWire("POST", "/api/v1/me/password", {},
                   "{\"oldPassword\":\"demo\",\"newPassword\":\"demo-second\"}");
        // Puts the original password back directly on the server, so the account is left as it was
        // found.
        QVERIFY(m_server->setPassword("demo", "demo"));

        // A second device, signed in by pairing code, shows up in the sessions and is revoked.
        ApiClient other(m_server->baseUrl());
        const QString code = m_server->createPairingCode("demo");
        const LoginResult paired = run(other.pair(code, "Windows · PC"));
        QCOMPARE(last().body, "{\"code\":\"" + code.toUtf8() + "\",\"device\":\"Windows · PC\"}");
        QCOMPARE(paired.user.username, QString("demo"));

        const QList<DeviceSession> sessions = run(m_api->mySessions());
        expectWire("GET", "/api/v1/me/sessions", {});
        // Exactly two sessions: this client's and the paired one.
        QCOMPARE(sessions.size(), 2);
        const auto current = std::find_if(sessions.begin(), sessions.end(),
                                          [](const DeviceSession &s) { return s.current; });
        QVERIFY(current != sessions.end());
        // The current session reports the "app" client and the device name given at sign-in.
        QCOMPARE(current->client, QString("app"));
        QCOMPARE(current->device, QString("Linux · стол & co"));
        const auto windows = std::find_if(sessions.begin(), sessions.end(),
                                          [](const DeviceSession &s) { return !s.current; });
        QCOMPARE(windows->device, QString("Windows · PC"));
        QVERIFY(windows->lastSeen.isValid());

        // Revoking by id puts the id raw in the path; expectWire confirms the DELETE went to that
        // segment.
        run(m_api->revokeMySession(windows->id));
        expectWire("DELETE", "/api/v1/me/sessions/" + windows->id, {});
        // Pairing gave a token. After revocation that token gets 401 with code "unauthorized".
        other.setToken(paired.token);
        try {
            run(other.me());
            QFAIL("a revoked session still works");
        } catch (const ApiException &e) {
            QCOMPARE(e.status(), 401);
            QCOMPARE(e.code(), QString("unauthorized"));
        }
    }

    void uploads() {
        // 300000 random bytes, sent later as one 100000-byte chunk and one 200000-byte chunk.
        const QByteArray data = randomBytes(300000);
        const QDateTime mtime = QDateTime::fromString("2024-05-01T09:30:00Z", Qt::ISODate);

        UploadAnswer created =
            run(m_api->uploadCreate("/Новая папка/отчёт 1.bin", data.size(), mtime));
        // The time is sent in UTC with milliseconds, and "conflict":"rename" is always included.
        expectWire("POST", "/api/v1/uploads", {},
                   "{\"path\":\"/Новая папка/отчёт 1.bin\",\"size\":300000,"
                   "\"mtime\":\"2024-05-01T09:30:00.000Z\",\"conflict\":\"rename\"}");
        const QString id = created.id.value_or("");
        QVERIFY(!id.isEmpty());
        QCOMPARE(created.done, false);
        QCOMPARE(created.offset, 0);
        QVERIFY(created.chunkSize > 0);

        // A chunk is a raw octet-stream body. Its start goes in the "offset" query item, here "0".
        UploadAnswer answer = run(m_api->uploadChunk(id, 0, data.left(100000)));
        expectWire("PUT", "/api/v1/uploads/" + id, {{"offset", "0"}}, data.left(100000),
                   "application/octet-stream");
        // After the first chunk the server's offset is 0 + 100000 = 100000.
        QCOMPARE(answer.offset, 100000);

        // A GET on the upload reports the same offset, which lets a broken transfer resume from
        // there.
        QCOMPARE(run(m_api->uploadOffset(id)), 100000);
        expectWire("GET", "/api/v1/uploads/" + id, {});

        // A chunk at the wrong offset is refused with the server's offset.
        try {
            // Offset 5 disagrees with the server's 100000. The 409 answer carries the server's
            // offset in its body.
            run(m_api->uploadChunk(id, 5, data.mid(5, 10)));
            QFAIL("a chunk at a wrong offset was taken");
        } catch (const ApiException &e) {
            QCOMPARE(e.status(), 409);
            QCOMPARE(e.code(), QString("offset_mismatch"));
            QVERIFY(e.body());
            QCOMPARE(jsonInt(e.body()->value("offset")), 100000);
        }

        // The remaining 200000 bytes from 100000 bring the total to 300000, so the upload
        // completes with an entry of that size.
        answer = run(m_api->uploadChunk(id, 100000, data.mid(100000)));
        QVERIFY(answer.done);
        QVERIFY(answer.entry);
        const Entry entry = *answer.entry;
        QCOMPARE(entry.path, QString("/Новая папка/отчёт 1.bin"));
        QCOMPARE(entry.size, qint64(data.size()));

        // Without a time no "mtime" member goes out; the same name is renamed by the server.
        created = run(m_api->uploadCreate("/Новая папка/отчёт 1.bin", 3, {}));
        expectWire("POST", "/api/v1/uploads", {},
                   "{\"path\":\"/Новая папка/отчёт 1.bin\",\"size\":3,\"conflict\":\"rename\"}");
        QVERIFY(created.id);
        // After cancelling, the upload id is unknown and its offset query gives 404.
        run(m_api->uploadCancel(*created.id));
        expectWire("DELETE", "/api/v1/uploads/" + *created.id, {});
        try {
            run(m_api->uploadOffset(*created.id));
            QFAIL("a cancelled upload is still known");
        } catch (const ApiException &e) {
            QCOMPARE(e.status(), 404);
        }
    }

    void files() {
        // Builds the tree that trash() relies on later. The mkdir body is just the path.
        const Entry folder = run(m_api->mkdir("/Папка & Co"));
        expectWire("POST", "/api/v1/files/mkdir", {}, "{\"path\":\"/Папка & Co\"}");
        QCOMPARE(folder.path, QString("/Папка & Co"));
        QVERIFY(folder.dir);

        // "+" and "=" in a name survive because paths travel in JSON bodies.
        const QString a = putFile("/Папка & Co/a+b=c.txt", "hello");
        QCOMPARE(a, QString("/Папка & Co/a+b=c.txt"));

        const QList<Entry> listed = run(m_api->list("/Папка & Co"));
        // Listing passes the folder as a "path" query item, not in the URL path.
        expectWire("GET", "/api/v1/files/list", {{"path", "/Папка & Co"}});
        QCOMPARE(listed.size(), 1);
        QCOMPARE(listed[0].name, QString("a+b=c.txt"));
        QCOMPARE(listed[0].size, 5);
        QVERIFY(!listed[0].dir);
        QVERIFY(listed[0].mtime.isValid());

        // Rename takes the full old path and only the new name, and the entry stays in the same
        // folder.
        const Entry renamed = run(m_api->rename(a, "заметка.txt"));
        expectWire("POST", "/api/v1/files/rename", {},
                   "{\"path\":\"/Папка & Co/a+b=c.txt\",\"name\":\"заметка.txt\"}");
        QCOMPARE(renamed.path, QString("/Папка & Co/заметка.txt"));

        run(m_api->mkdir("/Цель"));
        // One copy lands in /Цель, so the file now exists twice.
        BatchResult batch = run(m_api->copy({renamed.path}, "/Цель"));
        expectWire("POST", "/api/v1/files/copy", {},
                   "{\"paths\":[\"/Папка & Co/заметка.txt\"],\"to\":\"/Цель\"}");
        QCOMPARE(batch.done, 1);
        QVERIFY(batch.errors.isEmpty());

        run(m_api->mkdir("/Архив"));
        // One existing and one missing path: the batch reports one done and one error instead of
        // failing as a whole.
        batch = run(m_api->move({renamed.path, "/нет такого"}, "/Архив"));
        expectWire("POST", "/api/v1/files/move", {},
                   "{\"paths\":[\"/Папка & Co/заметка.txt\",\"/нет такого\"],\"to\":\"/Архив\"}");
        QCOMPARE(batch.done, 1);
        QCOMPARE(batch.errors.size(), 1);

        const QList<Entry> found = run(m_api->search("ЗАМЕТ"));
        expectWire("GET", "/api/v1/files/search", {{"q", "ЗАМЕТ"}});
        // An upper-case fragment finds both copies, one in /Цель and one moved to /Архив, so the
        // search ignores case.
        QCOMPARE(found.size(), 2);
        for (const Entry &e : found)
            QCOMPARE(e.name, QString("заметка.txt"));

        const QList<Entry> recent = run(m_api->recent());
        // With no argument, recent sends its default limit of 100.
        expectWire("GET", "/api/v1/files/recent", {{"limit", "100"}});
        QVERIFY(!recent.isEmpty());

        const PhotosResult photos = run(m_api->photos(5));
        // photos(5) sends offset 5 with a default limit of 200. Only non-image files exist, so the
        // total is 0.
        expectWire("GET", "/api/v1/files/photos", {{"offset", "5"}, {"limit", "200"}});
        QCOMPARE(photos.total, 0);

        // Deleting the /Цель copy puts exactly one item in the trash, which trash() expects.
        batch = run(m_api->remove({"/Цель/заметка.txt"}));
        expectWire("POST", "/api/v1/files/delete", {}, "{\"paths\":[\"/Цель/заметка.txt\"]}");
        QCOMPARE(batch.done, 1);
    }

    void trash() {
        // The single item is the copy files() deleted. Its path is where it lived.
        QList<TrashItem> items = run(m_api->trash());
        expectWire("GET", "/api/v1/trash", {});
        QCOMPARE(items.size(), 1);
        QCOMPARE(items[0].name, QString("заметка.txt"));
        QCOMPARE(items[0].path, QString("/Цель/заметка.txt"));
        QVERIFY(items[0].expiresAt > QDateTime::currentDateTime());

        // Restoring by id puts it back at /Цель/заметка.txt, so both copies can be deleted again
        // next.
        BatchResult batch = run(m_api->restore({items[0].id}));
        expectWire("POST", "/api/v1/trash/restore", {},
                   "{\"ids\":[\"" + items[0].id.toUtf8() + "\"]}");
        QCOMPARE(batch.done, 1);

        // Two deletions give two trash items; the first one is purged by id.
        QCOMPARE(run(m_api->remove({"/Цель/заметка.txt", "/Архив/заметка.txt"})).done, 2);
        items = run(m_api->trash());
        QCOMPARE(items.size(), 2);
        batch = run(m_api->purge({items[0].id}));
        expectWire("POST", "/api/v1/trash/delete", {},
                   "{\"ids\":[\"" + items[0].id.toUtf8() + "\"]}");
        QCOMPARE(batch.done, 1);

        // Emptying sends no body, so no content-type is expected.
        run(m_api->emptyTrash());
        expectWire("POST", "/api/v1/trash/empty", {});
        QVERIFY(run(m_api->trash()).isEmpty());
    }

    void shares() {
        const QString path = putFile("/share me.txt", "shared");
        // Without expiry or password both members are still sent: an empty string and a JSON null.
        const ShareLink open = run(m_api->createShare(path, {}, ""));
        expectWire("POST", "/api/v1/shares", {},
                   "{\"path\":\"/share me.txt\",\"password\":\"\",\"expiresAt\":null}");
        QCOMPARE(open.path, path);
        QVERIFY(!open.hasPassword);
        QVERIFY(!open.expiresAt.isValid());
        // The share answer carries an absolute link.
        QVERIFY(open.url.startsWith("http"));

        const QDateTime expiry = QDateTime::fromString("2030-03-05T12:00:00Z", Qt::ISODate);
        const ShareLink locked = run(m_api->createShare(path, expiry, "пароль"));
        // The expiry goes out in UTC with milliseconds, the same form as the upload time.
        expectWire("POST", "/api/v1/shares", {},
                   "{\"path\":\"/share "
                   "me.txt\",\"password\":\"пароль\",\"expiresAt\":\"2030-03-05T12:00:00.000Z\"}");
        QVERIFY(locked.hasPassword);
        QCOMPARE(locked.expiresAt, expiry.toLocalTime());

        // Listing with no filter sends no query at all, which the empty raw query confirms.
        QCOMPARE(run(m_api->shares()).size(), 2);
        expectWire("GET", "/api/v1/shares", {});
        QCOMPARE(last().rawQuery, QByteArray());
        // Filtered by the shared path, both links match; another path matches none.
        QCOMPARE(run(m_api->shares(QString("/share me.txt"))).size(), 2);
        expectWire("GET", "/api/v1/shares", {{"path", "/share me.txt"}});
        QCOMPARE(run(m_api->shares(QString("/другое"))).size(), 0);

        // Deleting the open link by id leaves only the password-protected one.
        run(m_api->deleteShare(open.id));
        expectWire("DELETE", "/api/v1/shares/" + open.id, {});
        QCOMPARE(run(m_api->shares()).size(), 1);
    }

    void admin() {
        // A user is refused; the administrator is served.
        try {
            // The demo user gets 403 from the administration endpoints.
            run(m_api->adminStats());
            QFAIL("a user reached the administration");
        } catch (const ApiException &e) {
            QCOMPARE(e.status(), 403);
        }
        // The administrator's client uses a token issued directly by the server, without a sign-in
        // request.
        ApiClient admin(m_server->baseUrl(), {}, m_server->issueToken("admin"));

        const AdminStats stats = run(admin.adminStats());
        QCOMPARE(last().path, QString("/api/v1/admin/stats"));
        // At least demo and admin exist, and at least one file was stored earlier.
        QVERIFY(stats.users() >= 2);
        QVERIFY(stats.files() >= 1);
        QVERIFY(stats.diskTotal() > 0);
        QVERIFY(stats.cpus() > 0);

        const User created =
            run(admin.adminCreateUser("masha", "секрет", "Маша", "user", 5LL << 30));
        QCOMPARE(last().body,
                 QByteArray("{\"username\":\"masha\",\"password\":\"секрет\","
                            "\"displayName\":\"Маша\",\"role\":\"user\",\"quota\":5368709120}"));
        QCOMPARE(created.username, QString("masha"));
        QCOMPARE(created.quota, 5LL << 30);

        // Only the members given are sent, so the PATCH body is exactly {"disabled":true}.
        const User updated = run(admin.adminUpdateUser(created.id, {{"disabled", true}}));
        QCOMPARE(last().method, QByteArray("PATCH"));
        QCOMPARE(last().path, "/api/v1/admin/users/" + created.id);
        QCOMPARE(last().body, QByteArray("{\"disabled\":true}"));
        QVERIFY(updated.disabled);

        const QList<User> users = run(admin.adminUsers());
        QCOMPARE(last().path, QString("/api/v1/admin/users"));
        QVERIFY(std::any_of(users.begin(), users.end(), [](const User &u) { return u.isAdmin(); }));

        // Deleting without keeping files sends no query. Keeping them adds files=keep.
        run(admin.adminDeleteUser(created.id, false));
        QCOMPARE(last().method, QByteArray("DELETE"));
        QCOMPARE(last().rawQuery, QByteArray());
        // With an empty display name, the server fills it with the username.
        const User kept = run(admin.adminCreateUser("petya", "secret", "", "user", 1000));
        QCOMPARE(kept.displayName, QString("petya"));
        run(admin.adminDeleteUser(kept.id, true));
        QCOMPARE(last().query, (Pairs{{"files", "keep"}}));

        ServerSettings settings = run(admin.adminSettings());
        QCOMPARE(last().path, QString("/api/v1/admin/settings"));
        settings.serverName = "Дом";
        settings.trashDays = 7;
        settings.webdav = false;
        const ServerSettings saved = run(admin.adminSaveSettings(settings));
        QCOMPARE(last().method, QByteArray("PUT"));
        // The saved body is compared as a JSON object, so member order does not matter here.
        QCOMPARE(QJsonDocument::fromJson(last().body).object(), settings.toJson());
        QCOMPARE(saved.serverName, QString("Дом"));
        QCOMPARE(saved.trashDays, 7);
        QVERIFY(!saved.webdav);
        // The new server name is visible through the plain info call of the ordinary client.
        QCOMPARE(run(m_api->info()).name, QString("Дом"));

        const QList<ActivityEvent> events = run(admin.adminActivity());
        // Activity asks for 300 events. Earlier slots produced more than five.
        QCOMPARE(last().query, (Pairs{{"limit", "300"}}));
        QVERIFY(events.size() > 5);
        QVERIFY(events[0].time.isValid());

        const QList<DeviceSession> sessions = run(admin.adminSessions());
        QCOMPARE(last().path, QString("/api/v1/admin/sessions"));
        // Takes the first demo session the administrator sees. Revoking it must break the ordinary
        // client's next call.
        const auto mine = std::find_if(sessions.begin(), sessions.end(),
                                       [](const DeviceSession &s) { return s.username == "demo"; });
        QVERIFY(mine != sessions.end());
        run(admin.adminRevokeSession(mine->id));
        QCOMPARE(last().path, "/api/v1/admin/sessions/" + mine->id);
        QVERIFY_THROWS_EXCEPTION(ApiException, run(m_api->me()));
        // A fresh demo token, issued on the server, lets downloads() run after the revocation.
        m_api->setToken(m_server->issueToken("demo"));
    }

    void downloads() {
        // 3 MiB plus 17 bytes, so it spans four 1 MiB chunks, the last one 17 bytes.
        const QByteArray data = randomBytes(3 * 1024 * 1024 + 17);
        // A zero-byte file is done at create.
        QCOMPARE(putFile("/пустой файл.bin", QByteArray()), QString("/пустой файл.bin"));
        const QString id = run(m_api->uploadCreate("/загрузка.bin", data.size(), {})).id.value_or("");
        // Offsets 0, 1048576, 2097152 and 3145728. mid() at the last offset returns only the 17
        // remaining bytes.
        for (qint64 offset = 0; offset < data.size(); offset += 1 << 20)
            run(m_api->uploadChunk(id, offset, data.mid(offset, 1 << 20)));

        QTemporaryDir out;
        const QString file = out.filePath("x.bin");
        qint64 lastReceived = 0, lastTotal = 0;
        int calls = 0;
        // The progress callback must see the received count grow on every call. The last callback
        // returns false, so the download is never cancelled.
        run(m_api->downloadTo(
            "/загрузка.bin", file,
            [&](qint64 received, qint64 total) {
                QVERIFY(received > lastReceived);
                lastReceived = received;
                lastTotal = total;
                ++calls;
            },
            [] { return false; }));
        QCOMPARE(last().path, QString("/api/v1/files/download"));
        QCOMPARE(last().query, (Pairs{{"path", "/загрузка.bin"}}));
        // More than one call shows the file arrived in several pieces and was not buffered whole.
        QVERIFY(calls > 1);
        QCOMPARE(lastReceived, qint64(data.size()));
        QCOMPARE(lastTotal, qint64(data.size()));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // A SHA-256 comparison proves the written file matches the uploaded bytes.
        QCOMPARE(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256),
                 QCryptographicHash::hash(data, QCryptographicHash::Sha256));

        // Cancel at the first piece.
        try {
            // A cancel callback that returns true stops at the first piece. The client throws with
            // status 0 and code "canceled".
            run(m_api->downloadTo("/загрузка.bin", out.filePath("y.bin"), {}, [] { return true; }));
            QFAIL("a cancelled download finished");
        } catch (const ApiException &e) {
            QCOMPARE(e.status(), 0);
            QCOMPARE(e.code(), QString("canceled"));
            QCOMPARE(e.message(), QString("Скачивание отменено"));
        }

        // A missing file: the server's text, no file created, and no sign-out on errors.
        int unauthorized = 0;
        // Counts any call the client makes when it sees an authorization failure.
        m_api->setOnUnauthorized([&] { ++unauthorized; });
        try {
            run(m_api->downloadTo("/нет.bin", out.filePath("z.bin"), {}, {}));
            QFAIL("a missing file downloaded");
        } catch (const ApiException &e) {
            QCOMPARE(e.status(), 404);
            // A failed download keeps the server's own text and no parsed JSON body. The target
            // file is not left behind.
            QCOMPARE(e.code(), QString("error"));
            QVERIFY(!e.message().startsWith("Ошибка сервера"));
            QVERIFY(!e.body());
        }
        QVERIFY(!QFile::exists(out.filePath("z.bin")));

        // A client with an invalid token. A failed download through it must not trigger the
        // unauthorized callback.
        ApiClient stranger(m_server->baseUrl(), {}, QString("not-a-token"),
                           [&] { ++unauthorized; });
        QVERIFY_THROWS_EXCEPTION(
            ApiException, run(stranger.downloadTo("/загрузка.bin", out.filePath("w"), {}, {})));
        QCOMPARE(unauthorized, 0);
        // Cleared because the callback holds a reference to a local counter that goes away when
        // this slot ends.
        m_api->setOnUnauthorized({});

        // The thumbnail URL uses the same query encoding as the requests: "/" becomes %2F and a
        // blank becomes "+".
        QCOMPARE(m_api->thumbUrl("/a b.jpg", 400),
                 m_server->baseUrl() + "/api/v1/files/thumb?path=%2Fa+b.jpg&size=400");
        QCOMPARE(m_api->webdavUrl(), m_server->baseUrl() + "/dav/");
    }
};

// Builds main() with a QCoreApplication, since no widgets are needed.
QTEST_GUILESS_MAIN(ProtocolTest)
#include "test_protocol.moc"
