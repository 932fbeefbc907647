/*
 * Exercises the development server end to end over real HTTP on the loopback address. Each test
 * starts a fresh DevServer on its own temporary data folder and talks to it through the small Api
 * client built on httplib, then checks both the JSON answers and the files the server leaves on
 * disk. Tokens are minted by the server itself, so most tests skip the login route, and files are
 * often planted straight into a user's folder to set up a case or to imitate outside changes. The
 * tests cover chunked uploads, accounts, trash, persisted state, usage accounting and injected
 * faults of several kinds.
 */
#include "devserver.h"
#include "drive.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeDatabase>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <httplib.h>

#include <functional>
#include <limits>
#include <memory>

using namespace devserver;

namespace {

// What one request came back with. When no response arrived, status stays 0 and error carries
// httplib's reason, so a test can tell a cut connection from an HTTP refusal.
struct Reply {
    int status = 0; // 0: the connection failed
    // The body parsed as a JSON object. A body that is not an object (an HTML page, binary data,
    // nothing) leaves this empty, so value lookups yield undefined values instead of failing.
    QJsonObject json;
    QByteArray body;
    httplib::Headers headers;
    httplib::Error error = httplib::Error::Success;
};

// Percent-encodes a whole value for use inside a query string; for example "/" becomes "%2F".
// Because the client sends targets unencoded, every path placed in a query must pass through here.
QByteArray enc(const QString &s) {
    return QUrl::toPercentEncoding(s);
}

// A thin JSON client for one signed-in (or anonymous) caller.
class Api {
public:
    // An empty token makes an anonymous caller: send then adds no Authorization header, which
    // authRules relies on for its 401 checks.
    Api(int port, QString token = {}) : m_port(port), m_token(std::move(token)) {}

    Reply get(const QString &target) { return send("GET", target, {}, {}); }
    Reply del(const QString &target) { return send("DELETE", target, {}, {}); }
    // A POST always carries a JSON body and its content type; with no fields given it sends an
    // empty object.
    Reply post(const QString &target, const QJsonObject &body = {}) {
        return send("POST", target, QJsonDocument(body).toJson(), "application/json");
    }
    Reply patch(const QString &target, const QJsonObject &body) {
        return send("PATCH", target, QJsonDocument(body).toJson(), "application/json");
    }
    Reply putSettings(const QJsonObject &body) {
        return send("PUT", "/api/v1/admin/settings", QJsonDocument(body).toJson(),
                    "application/json");
    }
    // Sends raw bytes at an offset of an upload session. The offset must equal what the server
    // already holds, else the answer is 409 with the server's own offset. An empty byte array
    // still gets the octet-stream type, so a zero-byte PUT at the end is a valid way to ask
    // whether the upload is done.
    Reply chunk(const QString &id, qint64 offset, const QByteArray &bytes) {
        return send("PUT", "/api/v1/uploads/" + id + "?offset=" + QString::number(offset), bytes,
                    "application/octet-stream");
    }
    // Any failure (bad status, non-JSON body) yields an empty array, so a caller testing for
    // emptiness cannot tell an empty folder from an error.
    QJsonArray list(const QString &path) {
        return get("/api/v1/files/list?path=" + enc(path)).json.value("entries").toArray();
    }
    // Names come back in the server's order, and tests compare them as whole lists, so that order
    // (folders first, then by name) is part of what they check.
    QStringList names(const QString &path) {
        QStringList out;
        for (const QJsonValue &v : list(path))
            out << v.toObject().value("name").toString();
        return out;
    }

private:
    // A new httplib client per request, so no connection is reused between calls and each request
    // is judged on its own.
    Reply send(const std::string &method, const QString &target, const QByteArray &body,
               const std::string &type) {
        httplib::Client client("127.0.0.1", m_port);
        // Twenty seconds bounds each read, so a stalled handler fails the call instead of hanging
        // the test.
        client.set_read_timeout(20);
        client.set_url_encode(false); // targets are sent exactly as written
        httplib::Request req;
        req.method = method;
        req.path = target.toStdString();
        // The token goes in as a bearer header. A token the server does not know is still sent,
        // which is how the "bogus" caller gets its 401.
        if (!m_token.isEmpty())
            req.headers.emplace("Authorization", "Bearer " + m_token.toStdString());
        // Body and content type travel together: GET and DELETE send neither, since their type
        // argument is empty.
        if (!type.empty()) {
            req.headers.emplace("Content-Type", type);
            req.body = body.toStdString();
        }
        Reply reply;
        // An empty result means the connection failed or was cut before a full answer: the reply
        // keeps status 0 and only error says why, as vanishAppliesThenCloses expects with
        // Error::Read.
        const auto res = client.send(req);
        reply.error = res.error();
        if (!res) return reply;
        reply.status = res->status;
        reply.body = QByteArray::fromStdString(res->body);
        // Parsed for every status, so refusals (400, 409, 507) expose their "code" and "error"
        // fields to the tests too.
        reply.json = QJsonDocument::fromJson(reply.body).object();
        reply.headers = res->headers;
        return reply;
    }

    int m_port;
    QString m_token;
};

} // namespace

// Each test owns one temporary folder made in init and at most one server on it. start() may be
// called again within a test to restart on the same data, which is how persistence and start-time
// recounts are checked.
class TestDevServer : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<DevServer> m_server;

    // The previous server is destroyed first, so only one server ever uses the folder at a time.
    // An empty dataDir defaults to this test's folder, while a set one (the crash copy in
    // stateSurvivesRestart) is served instead. A server that fails to start aborts the whole run
    // through qFatal, not just one check.
    DevServer &start(Options options = {}) {
        m_server.reset();
        if (options.dataDir.isEmpty()) options.dataDir = m_dir->path();
        m_server = std::make_unique<DevServer>(options);
        if (!m_server->start()) qFatal("devserver did not start");
        return *m_server;
    }
    // Tokens for the seeded "demo" and "admin" accounts, minted without the login route. Tests
    // treat two calls as two devices: in adminResetEndsTheUsersSessions, signing out one token
    // leaves another one valid.
    Api demo() { return Api(m_server->port(), m_server->issueToken("demo")); }
    Api admin() { return Api(m_server->port(), m_server->issueToken("admin")); }
    // Writes straight into the user's folder on disk, bypassing the API, to stage files or imitate
    // changes the server did not make. Parent folders are created as needed. A failed QVERIFY here
    // returns only from this helper, not from the calling test.
    void putFile(const QString &user, const QString &path, const QByteArray &data) {
        const QString disk = m_server->userRoot(user) + path;
        QDir().mkpath(QFileInfo(disk).path());
        QFile f(disk);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    // Sums the sizes of every regular file under the user's root, hidden ones included, through
    // all subfolders. This on-disk total is what the server's usage bookkeeping is compared
    // against.
    qint64 walked(const QString &user) const {
        qint64 total = 0;
        QDirIterator it(m_server->userRoot(user), QDir::Files | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            total += QFileInfo(it.next()).size();
        return total;
    }
    // Creates an upload session and, unless the server is already done (zero bytes, or the same
    // file skipped), sends all bytes as one chunk at offset 0. A refused create is returned as it
    // is, so the caller sees the refusal itself rather than a failed chunk.
    static Reply upload(Api &api, const QString &path, const QByteArray &bytes,
                        const QString &conflict = "rename") {
        Reply created = api.post("/api/v1/uploads",
                                 {{"path", path}, {"size", bytes.size()}, {"conflict", conflict}});
        if (created.status != 200 || created.json.value("done").toBool()) return created;
        return api.chunk(created.json.value("id").toString(), 0, bytes);
    }
    // Files under the data folder's "uploads" directory hold partly received uploads; tests expect
    // it empty once an upload completes or is cancelled.
    QStringList pendingUploads() const {
        return QDir(m_dir->path() + "/uploads").entryList(QDir::Files);
    }

private slots:
    // A new folder per test row, so no test sees another's accounts, files or state.
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }
    // The server goes first so it is stopped before the folder it serves is deleted.
    void cleanup() {
        m_server.reset();
        m_dir.reset();
    }

    // A 10-byte file sent in two chunks, with a wrong offset and an overlong chunk in between.
    // After that, the test sends the same file again and then a different one under the same path.
    void uploadInChunksAppearsOnlyWhenComplete() {
        start();
        Api api = demo();
        // The client's modification time. The stored entry echoes it, and together with the size
        // it lets the server recognise a repeat upload further down.
        const QString mtime = "2024-05-01T09:30:00.000Z";
        Reply created = api.post("/api/v1/uploads", {{"path", "/Документы/отчёт.txt"},
                                                     {"size", 10},
                                                     {"mtime", mtime},
                                                     {"conflict", "rename"}});
        QCOMPARE(created.status, 200);
        const QString id = created.json.value("id").toString();
        QVERIFY(!id.isEmpty());
        QCOMPARE(created.json.value("offset").toInteger(), 0);
        QCOMPARE(created.json.value("done").toBool(true), false);
        // 8 << 20 is 8 MiB, the chunk size the server offers by default; uploadLimits lowers it
        // with setChunkSize.
        QCOMPARE(created.json.value("chunkSize").toInteger(), 8 << 20);

        // After 4 of the 10 bytes, nothing exists under the final name yet: the data waits as a
        // pending upload until the declared size is reached.
        Reply first = api.chunk(id, 0, "0123");
        QCOMPARE(first.status, 200);
        QCOMPARE(first.json.value("offset").toInteger(), 4);
        QCOMPARE(first.json.value("done").toBool(), false);
        QVERIFY(!QFile::exists(m_server->userRoot("demo") + "/Документы/отчёт.txt"));
        QCOMPARE(api.get("/api/v1/uploads/" + id).json.value("offset").toInteger(), 4);

        // A chunk at offset 2 while the server holds 4 is refused, and the reply reports offset 4
        // so the client knows where to resume.
        Reply mismatch = api.chunk(id, 2, "23");
        QCOMPARE(mismatch.status, 409);
        QCOMPARE(mismatch.json.value("code").toString(), "offset_mismatch");
        QCOMPARE(mismatch.json.value("offset").toInteger(), 4);
        QVERIFY(!mismatch.json.value("error").toString().isEmpty());

        QCOMPARE(api.chunk(id, 4, "4567890").status, 400); // passes the declared size

        // 4 + 6 = 10 bytes fills the declared size exactly. The answer turns done and carries the
        // stored entry, whose type comes from the ".txt" extension.
        Reply last = api.chunk(id, 4, "456789");
        QCOMPARE(last.status, 200);
        QCOMPARE(last.json.value("done").toBool(), true);
        QCOMPARE(last.json.value("offset").toInteger(), 10);
        const QJsonObject entry = last.json.value("entry").toObject();
        QCOMPARE(entry.value("path").toString(), "/Документы/отчёт.txt");
        QCOMPARE(entry.value("size").toInteger(), 10);
        QCOMPARE(entry.value("mtime").toString(), mtime);
        QCOMPARE(entry.value("mime").toString(), "text/plain");

        QFile stored(m_server->userRoot("demo") + "/Документы/отчёт.txt");
        QVERIFY(stored.open(QIODevice::ReadOnly));
        QCOMPARE(stored.readAll(), QByteArray("0123456789"));
        // A completed upload leaves no pending file behind.
        QVERIFY(pendingUploads().isEmpty());
        // A client whose last answer was lost learns that everything arrived.
        QCOMPARE(api.get("/api/v1/uploads/" + id).json.value("offset").toInteger(), 10);
        // A zero-byte chunk at the final offset repeats the completion answer with the entry, so a
        // retry after a lost reply succeeds instead of failing.
        Reply repeated = api.chunk(id, 10, {});
        QCOMPARE(repeated.json.value("done").toBool(), true);
        QCOMPARE(repeated.json.value("entry").toObject().value("path").toString(),
                 "/Документы/отчёт.txt");
        QCOMPARE(api.get("/api/v1/uploads/unknown").json.value("code").toString(), "not_found");

        // The same size and time again: the server already has it.
        Reply again = api.post("/api/v1/uploads", {{"path", "/Документы/отчёт.txt"},
                                                   {"size", 10},
                                                   {"mtime", mtime},
                                                   {"conflict", "rename"}});
        // Same path, size and time: the create finishes at once with skipped set and the existing
        // entry, and no session or bytes are needed.
        QCOMPARE(again.json.value("done").toBool(), true);
        QCOMPARE(again.json.value("skipped").toBool(), true);
        QCOMPARE(again.json.value("entry").toObject().value("path").toString(),
                 "/Документы/отчёт.txt");

        // Another time: a different file, stored under a free name.
        Reply other = api.post("/api/v1/uploads", {{"path", "/Документы/отчёт.txt"},
                                                   {"size", 2},
                                                   {"mtime", "2024-05-02T09:30:00.000Z"},
                                                   {"conflict", "rename"}});
        QCOMPARE(other.json.value("skipped").toBool(), false);
        // Size 2 and a different time make a new file. Under "rename" it takes the first free
        // name, with the counter before the extension.
        Reply done = api.chunk(other.json.value("id").toString(), 0, "ab");
        QCOMPARE(done.json.value("entry").toObject().value("name").toString(), "отчёт (1).txt");
    }

    // The counter goes before the last extension, so "archive.tar.gz" becomes "archive.tar
    // (1).gz". A name whose only dot is its first character, like ".profile", counts as having no
    // extension.
    void conflictNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("extension") << "a.txt" << QStringList{"a (1).txt", "a (2).txt"};
        QTest::newRow("no extension") << "README" << QStringList{"README (1)", "README (2)"};
        QTest::newRow("leading dot") << ".profile" << QStringList{".profile (1)", ".profile (2)"};
        QTest::newRow("two dots") << "archive.tar.gz" << QStringList{"archive.tar (1).gz"};
    }
    // The name is planted once, then zero-byte uploads are created under it with "rename". Each
    // finishes at once and must take the next free name in turn. For example, with "a.txt" taken
    // the first gives "a (1).txt"; the second gives "a (2).txt" because "a (1).txt" now exists
    // too.
    void conflictNames() {
        QFETCH(QString, name);
        QFETCH(QStringList, expected);
        start();
        Api api = demo();
        putFile("demo", "/" + name, "x");
        for (const QString &want : expected) {
            // Zero bytes: done at once, no chunk needed.
            Reply r = api.post("/api/v1/uploads",
                               {{"path", "/" + name}, {"size", 0}, {"conflict", "rename"}});
            QCOMPARE(r.status, 200);
            QCOMPARE(r.json.value("done").toBool(), true);
            QCOMPARE(r.json.value("entry").toObject().value("name").toString(), want);
            QCOMPARE(QFileInfo(m_server->userRoot("demo") + "/" + want).size(), 0);
        }
    }

    void cancelDropsTheTempFile() {
        start();
        Api api = demo();
        const QString id = api.post("/api/v1/uploads", {{"path", "/big.bin"}, {"size", 100}})
                               .json["id"]
                               .toString();
        // 40 of the 100 bytes leave exactly one pending file. Cancelling removes it, a later chunk
        // for the id gets 404, and no "big.bin" appears in the root.
        QCOMPARE(api.chunk(id, 0, QByteArray(40, 'x')).status, 200);
        QCOMPARE(pendingUploads().size(), 1);
        QCOMPARE(api.del("/api/v1/uploads/" + id).status, 200);
        QVERIFY(pendingUploads().isEmpty());
        QCOMPARE(api.chunk(id, 40, "y").status, 404);
        QVERIFY(!api.names("/").contains("big.bin"));
    }

    void uploadLimits() {
        Options o;
        o.accounts = {{"small", "pw", "", "user", 1000, false}};
        start(o);
        Api api(m_server->port(), m_server->issueToken("small"));
        // The create is refused before any byte is sent: a declared size of 1001 already exceeds
        // this account's limit, so the answer is 507 quota_exceeded.
        Reply tooBig = api.post("/api/v1/uploads", {{"path", "/a.bin"}, {"size", 1001}});
        QCOMPARE(tooBig.status, 507);
        QCOMPARE(tooBig.json.value("code").toString(), "quota_exceeded");

        // Lowered so that chunk sizes can be tested with small buffers: 17 bytes exceed the
        // 16-byte limit (413), and 16 bytes pass.
        m_server->setChunkSize(16);
        const QString id =
            api.post("/api/v1/uploads", {{"path", "/a.bin"}, {"size", 100}}).json["id"].toString();
        QCOMPARE(api.chunk(id, 0, QByteArray(17, 'x')).status, 413);
        // The 100 bytes declared for a.bin stay reserved while pending. 100 + 901 = 1001 passes
        // the 1000-byte limit, so the next create is refused although only 16 bytes have arrived.
        QCOMPARE(api.chunk(id, 0, QByteArray(16, 'x')).status, 200);
        // Pending uploads count against the quota too.
        QCOMPARE(api.post("/api/v1/uploads", {{"path", "/b.bin"}, {"size", 901}}).status, 507);
    }

    // A folder is listed folders first, then by name regardless of case, each entry as
    // Drive::entryJson writes it, whether it goes out in one piece or streamed (a large one).
    void listingMatchesEntryJson_data() {
        QTest::addColumn<int>("count");
        QTest::newRow("one piece") << 40;
        QTest::newRow("streamed") << 2600;
    }
    // The folder is filled on disk, not through the API, and each listed entry is then checked
    // against entryJson for the same file, together with the order of neighbouring entries.
    void listingMatchesEntryJson() {
        QFETCH(int, count);
        start();
        Api api = demo();
        const QString root = m_server->userRoot("demo") + "/Много";
        QVERIFY(QDir().mkpath(root));
        // These names need escaping in JSON (quotes, backslash, tab) or make extension handling
        // awkward (mixed case, two dots, no dot, leading dot). Both output paths must handle them
        // alike.
        const QStringList odd{"кавычка \"и\" слеш \\", "Tab\there", "README.md", "pom.xml",
                              "a.tar.gz",          "Фото.JPG",    "без точки", ".скрытый"};
        QStringList names;
        for (int i = 0; i < count; ++i) {
            // Past the odd names, extensions alternate: a nonzero i % 3 gives "jpg" and a multiple
            // of 3 gives "PDF". For example, i = 9 gives "Файл 9.PDF" and i = 10 gives "Файл
            // 10.jpg".
            QString name = i < odd.size() ? odd[i] : QStringLiteral("Файл %1.%2").arg(i).arg(
                                                         i % 3 ? "jpg" : "PDF");
            // Indexes with i % 97 == 5 (5, 102, 199, …) become folders, so folders are scattered
            // through the creation order. Index 5 also replaces one of the odd names. The listing
            // must still put all folders first.
            if (i % 97 == 5) name = QStringLiteral("папка %1").arg(i);
            names << name;
            const QString disk = root + "/" + name;
            if (name.startsWith("папка")) {
                QVERIFY(QDir().mkdir(disk));
                continue;
            }
            QFile f(disk);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // i % 50 bytes give varied sizes, zero included (i = 0, 50, 100, …).
            f.write(QByteArray(i % 50, 'x'));
            f.close();
            // Reopened for appending because setFileTime works only on an open file; append mode
            // keeps the content already written.
            QVERIFY(f.open(QIODevice::Append));
            // Times one minute apart with 123 milliseconds each (1700000000123 + i · 60000), so
            // each file has its own time and any change to the milliseconds shows up against
            // entryJson.
            QVERIFY(f.setFileTime(QDateTime::fromMSecsSinceEpoch(1700000000123LL + i * 60000LL,
                                                                 Qt::UTC),
                                  QFileDevice::FileModificationTime));
        }
        const Reply reply = api.get("/api/v1/files/list?path=" + enc("/Много"));
        QCOMPARE(reply.status, 200);
        const QJsonArray listed = reply.json.value("entries").toArray();
        QCOMPARE(listed.size(), count);
        for (qsizetype i = 0; i < listed.size(); ++i) {
            const QJsonObject e = listed[i].toObject();
            const QString path = e.value("path").toString();
            // Compared key by key with what Drive::entryJson builds from a fresh QFileInfo, so the
            // streamed form cannot drift from the one-piece form.
            QCOMPARE(e, Drive::entryJson(path, QFileInfo(root + "/" + e.value("name").toString())));
            QCOMPARE(path, "/Много/" + e.value("name").toString());
            if (i == 0) continue;
            const QJsonObject before = listed[i - 1].toObject();
            // Neighbours are checked pairwise: a folder may never follow a file, and within the
            // same kind, names may not go down when compared ignoring case.
            const bool dirs = before.value("dir").toBool() == e.value("dir").toBool();
            QVERIFY2(before.value("dir").toBool() || !e.value("dir").toBool(), qPrintable(path));
            if (dirs)
                QVERIFY2(QString::compare(before.value("name").toString(),
                                          e.value("name").toString(), Qt::CaseInsensitive) <= 0,
                         qPrintable(path));
        }
    }

    // Types come from the file's extension through a cache, except for names the type database
    // reads whole.
    void mimeTypesOfNames_data() {
        // Edge cases of naming: upper-case extensions, two extensions, a backup tilde, a versioned
        // library, "x.C" against "x.c", names with no dot, a trailing dot and a numeric stem.
        QTest::addColumn<QString>("name");
        for (const char *name : {"photo.jpg", "photo.JPG", "clip.mp4", "README.md", "readme.txt",
                                 "pom.xml", "other.xml", "a.tar.gz", "b.gz", "Makefile.am",
                                 "notes.txt~", "lib.so.1", "x.C", "x.c", "Makefile", "без точки",
                                 ".bashrc", "archive.", "123.vdr"})
            QTest::newRow(name) << QString::fromUtf8(name);
    }
    // The expected type is QMimeDatabase's own extension-only match, so Drive::mimeOfByExtension
    // must agree with it for every name. The database is built once for all rows.
    void mimeTypesOfNames() {
        QFETCH(QString, name);
        static const QMimeDatabase db;
        // Twice: the second answer comes from the cache.
        for (int i = 0; i < 2; ++i)
            QCOMPARE(Drive::mimeOfByExtension(name),
                     db.mimeTypeForFile(name, QMimeDatabase::MatchExtension).name());
    }

    // Each row either tries to climb out of the user's folder or is malformed: ".." segments, no
    // leading slash, backslash separators, an embedded NUL.
    void pathsCannotLeaveTheDrive_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("parent") << "/../secret";
        QTest::newRow("deep parent") << "/Документы/../../x";
        QTest::newRow("relative") << "Документы";
        QTest::newRow("backslash") << "/a\\..\\..\\b";
        QTest::newRow("nul") << QString("/a") + QChar(0) + "b";
    }
    // Every route that takes a path must refuse it. List, download, mkdir and upload create answer
    // 400; a batch move reports it as one per-item error.
    void pathsCannotLeaveTheDrive() {
        QFETCH(QString, path);
        start();
        Api api = demo();
        QCOMPARE(api.get("/api/v1/files/list?path=" + enc(path)).status, 400);
        QCOMPARE(api.get("/api/v1/files/download?path=" + enc(path)).status, 400);
        Reply mkdir = api.post("/api/v1/files/mkdir", {{"path", path}});
        QCOMPARE(mkdir.status, 400);
        QCOMPARE(mkdir.json.value("code").toString(), "bad_request");
        QCOMPARE(api.post("/api/v1/uploads", {{"path", path}, {"size", 1}}).status, 400);
        // The final check makes sure nothing named "secret" was created beside the users' folders.
        Reply moved = api.post("/api/v1/files/move", {{"paths", QJsonArray{path}}, {"to", "/"}});
        QCOMPARE(moved.json.value("errors").toArray().size(), 1);
        QVERIFY(!QFile::exists(m_dir->path() + "/users/secret"));
    }

    // Batch routes answer 200 with separate "done" and "errors" lists, while single-item routes
    // signal a conflict or a bad name through the HTTP status.
    void batchOperationsReportPerItem() {
        start();
        Api api = demo();
        putFile("demo", "/a.txt", "a");
        QCOMPARE(api.post("/api/v1/files/mkdir", {{"path", "/Папка"}}).status, 200);
        // The second mkdir of the same folder is a conflict (409), not a silent success.
        QCOMPARE(api.post("/api/v1/files/mkdir", {{"path", "/Папка"}}).status, 409);

        // Copying into the file's own folder gives the copy a free name, "a (1).txt". The missing
        // source is reported per item with its path and a readable message, and does not stop the
        // other copy.
        Reply copied = api.post("/api/v1/files/copy",
                                {{"paths", QJsonArray{"/a.txt", "/нет.txt"}}, {"to", "/"}});
        QCOMPARE(copied.json.value("done").toArray(), QJsonArray{"/a.txt"});
        const QJsonObject error = copied.json.value("errors").toArray().first().toObject();
        QCOMPARE(error.value("path").toString(), "/нет.txt");
        QCOMPARE(error.value("error").toString(), "Файл не найден");
        QVERIFY(api.names("/").contains("a (1).txt"));

        // A folder moved into itself is refused as a per-item error.
        Reply intoItself =
            api.post("/api/v1/files/move", {{"paths", QJsonArray{"/Папка"}}, {"to", "/Папка"}});
        QCOMPARE(intoItself.json.value("errors").toArray().size(), 1);
        Reply moved =
            api.post("/api/v1/files/move", {{"paths", QJsonArray{"/a (1).txt"}}, {"to", "/Папка"}});
        QCOMPARE(moved.json.value("done").toArray().size(), 1);
        QCOMPARE(api.names("/Папка"), QStringList{"a (1).txt"});

        // A rename onto a taken name is a conflict (409); a name holding a slash is malformed
        // (400).
        QCOMPARE(api.post("/api/v1/files/rename", {{"path", "/Папка"}, {"name", "a.txt"}}).status,
                 409);
        QCOMPARE(api.post("/api/v1/files/rename", {{"path", "/a.txt"}, {"name", "x/y"}}).status,
                 400);
        Reply renamed = api.post("/api/v1/files/rename", {{"path", "/a.txt"}, {"name", "б.txt"}});
        QCOMPARE(renamed.json.value("path").toString(), "/б.txt");
        // "Папка" comes before "б.txt" because folders are listed first.
        QCOMPARE(api.names("/"), (QStringList{"Папка", "б.txt"}));
    }

    // Deletion moves items to the trash, restore puts them back beside a name taken meanwhile, and
    // an item aged past the retention is gone after a restart.
    void trashRestoresAndExpires() {
        start();
        Api api = demo();
        putFile("demo", "/Документы/x.txt", "old");
        // One path exists and one does not, so the answer holds one done item and one per-item
        // error.
        Reply deleted =
            api.post("/api/v1/files/delete", {{"paths", QJsonArray{"/Документы/x.txt", "/нет"}}});
        QCOMPARE(deleted.json.value("done").toArray().size(), 1);
        QCOMPARE(deleted.json.value("errors").toArray().size(), 1);
        QVERIFY(api.names("/Документы").isEmpty());

        QJsonObject item = api.get("/api/v1/trash").json["items"].toArray().first().toObject();
        QCOMPARE(item.value("path").toString(), "/Документы/x.txt");
        QCOMPARE(item.value("size").toInteger(), 3);
        // Both times are parsed with milliseconds. This fresh server keeps items 30 days, so
        // expiresAt must be exactly deletedAt plus 30 days.
        const QDateTime deletedAt =
            QDateTime::fromString(item.value("deletedAt").toString(), Qt::ISODateWithMs);
        QCOMPARE(QDateTime::fromString(item.value("expiresAt").toString(), Qt::ISODateWithMs),
                 deletedAt.addDays(30));

        // The name was taken meanwhile: restore beside it.
        putFile("demo", "/Документы/x.txt", "new");
        // One real id and one unknown id: one restored, one error.
        Reply restored =
            api.post("/api/v1/trash/restore", {{"ids", QJsonArray{item.value("id"), "nope"}}});
        QCOMPARE(restored.json.value("done").toArray().size(), 1);
        QCOMPARE(restored.json.value("errors").toArray().size(), 1);
        // A new "x.txt" now holds the name, so the restored file comes back as "x (1).txt".
        QCOMPARE(api.names("/Документы"), (QStringList{"x (1).txt", "x.txt"}));

        // Age a deleted item by a year in the saved state: it is gone on the next look.
        api.post("/api/v1/files/delete", {{"paths", QJsonArray{"/Документы/x.txt"}}});
        // The server is stopped before state.json is read and edited, and started again
        // afterwards, so the edited file is what the next start reads.
        m_server->stop();
        QFile stateFile(m_dir->path() + "/state.json");
        QVERIFY(stateFile.open(QIODevice::ReadOnly));
        QJsonObject state = QJsonDocument::fromJson(stateFile.readAll()).object();
        stateFile.close();
        QJsonArray trash = state["trash"].toArray();
        QCOMPARE(trash.size(), 1);
        QJsonObject aged = trash[0].toObject();
        // A year back is far beyond the 30-day retention. After the restart, the item and its
        // stored file must both be gone.
        aged["deletedAt"] =
            QDateTime::currentDateTimeUtc().addDays(-365).toString(Qt::ISODateWithMs);
        state["trash"] = QJsonArray{aged};
        QVERIFY(stateFile.open(QIODevice::WriteOnly));
        stateFile.write(QJsonDocument(state).toJson());
        stateFile.close();

        start();
        QVERIFY(demo().get("/api/v1/trash").json["items"].toArray().isEmpty());
        QVERIFY(QDir(m_dir->path() + "/users/demo/trash").isEmpty());
    }

    void authRules() {
        start();
        // One caller with no header and one with a token the server never issued; both must get
        // "unauthorized".
        Api anonymous(m_server->port());
        Api bogus(m_server->port(), "not-a-token");
        Reply r = anonymous.get("/api/v1/me");
        QCOMPARE(r.status, 401);
        QCOMPARE(r.json.value("code").toString(), "unauthorized");
        QCOMPARE(bogus.get("/api/v1/files/list?path=/").json.value("code").toString(),
                 "unauthorized");
        // The server info route is open to anonymous callers.
        QCOMPARE(anonymous.get("/api/v1/info").status, 200);

        // A user token on an admin route is authenticated but not allowed: 403, not 401.
        Reply forbidden = demo().get("/api/v1/admin/users");
        QCOMPARE(forbidden.status, 403);
        QCOMPARE(forbidden.json.value("code").toString(), "forbidden");

        Reply wrong = anonymous.post("/api/v1/auth/login",
                                     {{"username", "demo"}, {"password", "nope"}, {"device", "d"}});
        QCOMPARE(wrong.status, 401);
        QCOMPARE(wrong.json.value("code").toString(), "invalid_credentials");
        QVERIFY(!wrong.json.value("error").toString().isEmpty());

        // The device and client given at login are stored with the session and shown in the
        // session list, where "current" marks the session making the request.
        Reply login = anonymous.post("/api/v1/auth/login", {{"username", "demo"},
                                                            {"password", "demo"},
                                                            {"device", "Linux · box"},
                                                            {"client", "app"}});
        QCOMPARE(login.status, 200);
        const QJsonObject user = login.json.value("user").toObject();
        QCOMPARE(user.value("username").toString(), "demo");
        QCOMPARE(user.value("role").toString(), "user");
        Api signedIn(m_server->port(), login.json.value("token").toString());
        QJsonObject current;
        for (const QJsonValue &s : signedIn.get("/api/v1/me/sessions").json["sessions"].toArray())
            if (s.toObject().value("current").toBool()) current = s.toObject();
        QCOMPARE(current.value("device").toString(), "Linux · box");
        QCOMPARE(current.value("client").toString(), "app");
        // Logging out ends this token at once: the next request with it gets 401.
        QCOMPARE(signedIn.post("/api/v1/auth/logout").status, 200);
        QCOMPARE(signedIn.get("/api/v1/me").status, 401);

        // A pairing code is single use. A wrong code gets invalid_code, the first use signs in,
        // and the second use is refused with 401.
        const QString code = m_server->createPairingCode("demo");
        QCOMPARE(anonymous.post("/api/v1/auth/pair", {{"code", "WRONG123"}, {"device", "d"}})
                     .json.value("code")
                     .toString(),
                 "invalid_code");
        QCOMPARE(anonymous.post("/api/v1/auth/pair", {{"code", code}, {"device", "d"}}).status,
                 200);
        QCOMPARE(anonymous.post("/api/v1/auth/pair", {{"code", code}, {"device", "d"}}).status,
                 401);

        // Disabling an account ends its sessions and refuses its password.
        Api boss = admin();
        Api victim = demo();
        const QString id = user.value("id").toString();
        // The update answer echoes the new state. The same patch also ends the demo sessions and
        // makes its password login answer 403 instead of signing in.
        QCOMPARE(boss.patch("/api/v1/admin/users/" + id, {{"disabled", true}})
                     .json.value("disabled")
                     .toBool(),
                 true);
        QCOMPARE(victim.get("/api/v1/me").status, 401);
        QCOMPARE(anonymous.post("/api/v1/auth/login", {{"username", "demo"}, {"password", "demo"}})
                     .status,
                 403);
    }

    void deleteUserKeepsFilesOnlyWhenAsked_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("kept");
        QTest::newRow("keep") << "?files=keep" << true;
        QTest::newRow("remove") << "" << false;
    }
    // The user is deleted with one file in place and one in the trash. The user folder must go
    // either way, and with "?files=keep" one copy of "a.txt" must remain elsewhere in the data
    // folder.
    void deleteUserKeepsFilesOnlyWhenAsked() {
        QFETCH(QString, query);
        QFETCH(bool, kept);
        start();
        Api boss = admin();
        Api victim = demo();
        putFile("demo", "/a.txt", "a");
        putFile("demo", "/b.txt", "b");
        // b.txt goes to the trash first, so the account also has trash contents when it is
        // deleted.
        QCOMPARE(victim.post("/api/v1/files/delete", {{"paths", QJsonArray{"/b.txt"}}}).status,
                 200);
        QString id;
        // The account id is looked up by username, since the admin routes take ids.
        for (const QJsonValue &u : boss.get("/api/v1/admin/users").json["users"].toArray())
            if (u.toObject().value("username") == "demo") id = u.toObject().value("id").toString();
        QCOMPARE(boss.del("/api/v1/admin/users/" + id + query).status, 200);
        QCOMPARE(victim.get("/api/v1/me").status, 401);
        // The search for a.txt covers the whole data folder, so a kept copy is found wherever the
        // server put it.
        QVERIFY(!QFile::exists(m_dir->path() + "/users/demo"));
        QStringList aside;
        QDirIterator it(m_dir->path(), {"a.txt"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            aside << it.next();
        QCOMPARE(aside.size(), kept ? 1 : 0);
        // Only the admin account remains of the two seeded ones.
        QCOMPARE(boss.get("/api/v1/admin/users").json["users"].toArray().size(), 1);

        // A new account of the same login starts with an empty drive and an empty trash.
        QCOMPARE(boss.post("/api/v1/admin/users",
                           {{"username", "demo"}, {"password", "second-demo"}, {"role", "user"}})
                     .status,
                 200);
        // The token is minted for the login "demo", which now names the new account; its empty
        // drive, trash and zero usage show nothing from the old account carried over.
        Api successor = demo();
        QCOMPARE(successor.get("/api/v1/files/list?path=/").status, 200);
        QVERIFY(successor.names("/").isEmpty());
        QVERIFY(successor.get("/api/v1/trash").json["items"].toArray().isEmpty());
        QCOMPARE(successor.get("/api/v1/me").json["user"].toObject().value("used").toInteger(), 0);
        // The kept copy survives the new account's creation.
        for (const QString &file : std::as_const(aside))
            QVERIFY(QFile::exists(file));
    }

    // Administration values of the wrong type or range are refused, never coerced, and
    // change nothing.
    void adminValuesAreChecked_data() {
        // Each row adds its fields to a valid create, sends them as a user update, or puts them as
        // settings; a refusal's message must contain the "error" text.
        QTest::addColumn<QString>("target"); // "create", "update" or "settings"
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error"); // a part of the refusal's text

        const QString quota = "Квота должна быть целым неотрицательным числом байт";
        QTest::newRow("create: quota as text")
            << "create" << QJsonObject{{"quota", "5"}} << 400 << quota;
        QTest::newRow("create: fractional quota")
            << "create" << QJsonObject{{"quota", 1.5}} << 400 << quota;
        QTest::newRow("create: negative quota")
            << "create" << QJsonObject{{"quota", -1}} << 400 << quota;
        // 1e30 is a whole number in JSON but does not fit 64 bits, so it must be refused, not
        // clamped.
        QTest::newRow("create: quota beyond 64 bits")
            << "create" << QJsonObject{{"quota", 1e30}} << 400 << quota;
        // Zero is a valid quota and must be accepted; only negative, fractional, textual or
        // out-of-range values are refused.
        QTest::newRow("create: zero quota")
            << "create" << QJsonObject{{"quota", 0}} << 200 << QString();
        QTest::newRow("update: quota as text")
            << "update" << QJsonObject{{"quota", "5"}} << 400 << quota;
        QTest::newRow("update: fractional quota")
            << "update" << QJsonObject{{"quota", 0.5}} << 400 << quota;
        QTest::newRow("update: negative quota")
            << "update" << QJsonObject{{"quota", -5}} << 400 << quota;
        QTest::newRow("update: quota null")
            << "update" << QJsonObject{{"quota", QJsonValue()}} << 400 << quota;
        QTest::newRow("update: disabled as text")
            << "update" << QJsonObject{{"disabled", "true"}} << 400 << "«disabled»";
        QTest::newRow("update: disabled as a number")
            << "update" << QJsonObject{{"disabled", 1}} << 400 << "«disabled»";
        QTest::newRow("update: disabled null")
            << "update" << QJsonObject{{"disabled", QJsonValue()}} << 400 << "«disabled»";
        QTest::newRow("update: whole quota")
            << "update" << QJsonObject{{"quota", 2048}} << 200 << QString();

        const QString defaultQuota = "Квота для новых пользователей";
        const QString days = "Срок хранения в корзине";
        const QString url = "Публичный адрес";
        QTest::newRow("settings: default quota as text")
            << "settings" << QJsonObject{{"defaultQuota", "1"}} << 400 << defaultQuota;
        QTest::newRow("settings: fractional default quota")
            << "settings" << QJsonObject{{"defaultQuota", 0.5}} << 400 << defaultQuota;
        QTest::newRow("settings: negative default quota")
            << "settings" << QJsonObject{{"defaultQuota", -1}} << 400 << defaultQuota;
        QTest::newRow("settings: trash days as text")
            << "settings" << QJsonObject{{"trashDays", "7"}} << 400 << days;
        QTest::newRow("settings: fractional trash days")
            << "settings" << QJsonObject{{"trashDays", 7.5}} << 400 << days;
        QTest::newRow("settings: negative trash days")
            << "settings" << QJsonObject{{"trashDays", -1}} << 400 << days;
        QTest::newRow("settings: address as a number")
            << "settings" << QJsonObject{{"publicUrl", 5}} << 400 << url;
        QTest::newRow("settings: address without scheme")
            << "settings" << QJsonObject{{"publicUrl", "cloud.example.org"}} << 400 << url;
        QTest::newRow("settings: address of another scheme")
            << "settings" << QJsonObject{{"publicUrl", "ftp://cloud.example.org"}} << 400 << url;
        QTest::newRow("settings: address with a query")
            << "settings" << QJsonObject{{"publicUrl", "https://h/?x=1"}} << 400 << url;
        QTest::newRow("settings: address with a fragment")
            << "settings" << QJsonObject{{"publicUrl", "https://h#top"}} << 400 << url;
        QTest::newRow("settings: address with a blank")
            << "settings" << QJsonObject{{"publicUrl", "https://my host"}} << 400 << url;
        QTest::newRow("settings: switch as text")
            << "settings" << QJsonObject{{"sharing", "false"}} << 400 << "«sharing»";
        QTest::newRow("settings: name as a number")
            << "settings" << QJsonObject{{"serverName", 5}} << 400 << "Название";
        // Blanks around the address are accepted and dropped before storing, and zero is accepted
        // for both the default quota and the trash days.
        QTest::newRow("settings: sound values")
            << "settings"
            << QJsonObject{{"publicUrl", " https://cloud.example.org/base "},
                           {"defaultQuota", 0},
                           {"trashDays", 0},
                           {"webdav", false}}
            << 200 << QString();
        QTest::newRow("settings: no address")
            << "settings" << QJsonObject{{"publicUrl", ""}} << 200 << QString();
    }
    // The state is snapshotted, one change is sent, and then the test checks either the exact
    // refusal with nothing changed, or the accepted value as stored.
    void adminValuesAreChecked() {
        QFETCH(QString, target);
        QFETCH(QJsonObject, body);
        QFETCH(int, status);
        QFETCH(QString, error);
        start();
        Api boss = admin();
        QString demoId;
        for (const QJsonValue &u : boss.get("/api/v1/admin/users").json["users"].toArray())
            if (u.toObject().value("username") == "demo")
                demoId = u.toObject().value("id").toString();
        // Taken before the change, so a refusal can be checked against them.
        const QJsonObject usersBefore = boss.get("/api/v1/admin/users").json;
        const QJsonObject settingsBefore = boss.get("/api/v1/admin/settings").json;

        Reply r;
        // For create, the row's fields override a valid new account, so only the tested field can
        // cause a refusal.
        if (target == "create") {
            QJsonObject user{{"username", "olga"}, {"password", "secret"}, {"role", "user"}};
            for (auto it = body.begin(); it != body.end(); ++it)
                user[it.key()] = it.value();
            r = boss.post("/api/v1/admin/users", user);
        } else if (target == "update") {
            r = boss.patch("/api/v1/admin/users/" + demoId, body);
        } else {
            r = boss.putSettings(body);
        }
        QCOMPARE(r.status, status);
        // On refusal, users and settings must equal their snapshots, and demo must still sign in,
        // which shows no stray "disabled" value was applied.
        if (status != 200) {
            QCOMPARE(r.json.value("code").toString(), "bad_request");
            QVERIFY2(r.json.value("error").toString().contains(error),
                     qPrintable(r.json.value("error").toString()));
            QCOMPARE(boss.get("/api/v1/admin/users").json, usersBefore);
            QCOMPARE(boss.get("/api/v1/admin/settings").json, settingsBefore);
            QCOMPARE(demo().get("/api/v1/me").status, 200); // not disabled by a stray value
            return;
        }
        // What was accepted is stored as sent.
        if (target == "create") QCOMPARE(r.json.value("quota").toInteger(), 0);
        if (target == "update") QCOMPARE(r.json.value("quota").toInteger(), 2048);
        // An accepted address is stored without its surrounding blanks, as trimmed() yields.
        if (target == "settings" && body.contains("publicUrl"))
            QCOMPARE(r.json.value("publicUrl").toString(), body["publicUrl"].toString().trimmed());
    }

    // Every password set through the API has at least six characters; an empty one keeps its
    // own text. The seeded accounts keep theirs, however short.
    void passwordMinimum_data() {
        // Three rows for each of three targets: an admin creating an account, an admin resetting
        // demo's password, and demo changing its own.
        QTest::addColumn<QString>("target"); // "create", "reset" or "own"
        QTest::addColumn<QJsonValue>("password");
        QTest::addColumn<QString>("error"); // empty: accepted

        const QString tooShort = "Пароль должен быть не короче 6 символов";
        // Length counts characters, not UTF-16 units: five emoji are ten units but still too
        // short, while "ёжик-1" is exactly six characters and passes.
        for (const QString target : {"create", "reset", "own"}) {
            const QByteArray t = target.toUtf8();
            QTest::addRow("%s: five characters", t.constData())
                << target << QJsonValue("12345") << tooShort;
            // Ten UTF-16 units, five characters.
            QTest::addRow("%s: five emoji", t.constData())
                << target << QJsonValue(QStringLiteral("😀😀😀😀😀")) << tooShort;
            QTest::addRow("%s: six characters", t.constData())
                << target << QJsonValue(QStringLiteral("ёжик-1")) << QString();
        }
    }
    // The seeded demo password has four characters and still signs in, so the minimum applies only
    // to passwords set through the API.
    void passwordMinimum() {
        QFETCH(QString, target);
        QFETCH(QJsonValue, password);
        QFETCH(QString, error);
        start();
        Api boss = admin();
        Api anonymous(m_server->port());
        QString demoId;
        for (const QJsonValue &u : boss.get("/api/v1/admin/users").json["users"].toArray())
            if (u.toObject().value("username") == "demo")
                demoId = u.toObject().value("id").toString();
        // The seeded password works, short as it is.
        QCOMPARE(anonymous.post("/api/v1/auth/login", {{"username", "demo"}, {"password", "demo"}})
                     .status,
                 200);

        // The account whose new password is tried afterwards. Reset and own change both target
        // demo.
        QString login = "demo";
        Reply r;
        if (target == "create") {
            login = "olga";
            r = boss.post("/api/v1/admin/users",
                          {{"username", login}, {"password", password}, {"role", "user"}});
        } else if (target == "reset") {
            r = boss.patch("/api/v1/admin/users/" + demoId, {{"password", password}});
        } else {
            // The own change sends the correct old password, so only the new one's length decides.
            r = demo().post("/api/v1/me/password",
                            {{"oldPassword", "demo"}, {"newPassword", password}});
        }
        // Accepted: the new password signs in at once.
        if (error.isEmpty()) {
            QCOMPARE(r.status, 200);
            QCOMPARE(anonymous
                         .post("/api/v1/auth/login",
                               {{"username", login}, {"password", password.toString()}})
                         .status,
                     200);
            return;
        }
        // Refused: the message must match exactly, and demo's old password still works.
        QCOMPARE(r.status, 400);
        QCOMPARE(r.json.value("code").toString(), "bad_request");
        QCOMPARE(r.json.value("error").toString(), error);
        // Nothing changed: the old password still signs in, the new one does not.
        QCOMPARE(anonymous.post("/api/v1/auth/login", {{"username", "demo"}, {"password", "demo"}})
                     .status,
                 200);
        // For create, nothing was added: only the two seeded accounts exist.
        if (target == "create")
            QCOMPARE(boss.get("/api/v1/admin/users").json["users"].toArray().size(), 2);
    }

    // A reset by an administrator signs the user out on every device, as an own change signs
    // out the others; nobody else is touched.
    void adminResetEndsTheUsersSessions() {
        // Two tokens act as demo's two devices. A profile change must sign nobody out, while a
        // password reset by the admin signs out every demo session and leaves the admin's session
        // alone.
        start();
        Api boss = admin();
        Api laptop = demo();
        Api phone = demo();
        QString demoId, adminId;
        // With exactly two seeded accounts, the one that is not demo is taken to be the admin.
        for (const QJsonValue &u : boss.get("/api/v1/admin/users").json["users"].toArray()) {
            const QJsonObject o = u.toObject();
            (o.value("username") == "demo" ? demoId : adminId) = o.value("id").toString();
        }
        // Changing only the display name ends no session.
        QCOMPARE(boss.patch("/api/v1/admin/users/" + demoId, {{"displayName", "Демо 2"}}).status,
                 200);
        QCOMPARE(laptop.get("/api/v1/me").status, 200); // other changes sign nobody out
        // Both demo tokens stop working after the reset.
        QCOMPARE(boss.patch("/api/v1/admin/users/" + demoId, {{"password", "новый пароль"}}).status,
                 200);
        QCOMPARE(laptop.get("/api/v1/me").status, 401);
        QCOMPARE(phone.get("/api/v1/me").status, 401);
        QCOMPARE(boss.get("/api/v1/me").status, 200);

        // The administrator resetting their own password stays on this device only.
        Api bossElsewhere = admin();
        // The admin resetting their own password keeps the session making the request and ends the
        // other one, as an own password change does.
        QCOMPARE(
            boss.patch("/api/v1/admin/users/" + adminId, {{"password", "другой пароль"}}).status,
            200);
        QCOMPARE(boss.get("/api/v1/me").status, 200);
        QCOMPARE(bossElsewhere.get("/api/v1/me").status, 401);
    }

    // A wrong old password is refused with 403 and ends no session, even though the new password
    // given with it is shorter than six characters: the old-password check answers first.
    void changePasswordNeedsTheOldOne() {
        start();
        Api api = demo();
        Api otherDevice = demo();
        Api otherUser = admin();
        Reply wrong =
            api.post("/api/v1/me/password", {{"oldPassword", "nope"}, {"newPassword", "n"}});
        QCOMPARE(wrong.status, 403);
        QVERIFY(!wrong.json.value("error").toString().isEmpty());
        QCOMPARE(otherDevice.get("/api/v1/me").status, 200);
        // After a real change, the old password no longer signs in and the new one does.
        QCOMPARE(api.post("/api/v1/me/password",
                          {{"oldPassword", "demo"}, {"newPassword", "новый пароль"}})
                     .status,
                 200);
        Api anonymous(m_server->port());
        QCOMPARE(anonymous.post("/api/v1/auth/login", {{"username", "demo"}, {"password", "demo"}})
                     .status,
                 401);
        QCOMPARE(
            anonymous
                .post("/api/v1/auth/login", {{"username", "demo"}, {"password", "новый пароль"}})
                .status,
            200);
        // The device that changed it stays signed in; the user's other devices do not, and
        // nobody else is touched.
        QCOMPARE(api.get("/api/v1/me").status, 200);
        // The same user's other device is signed out; another user's session is untouched.
        QCOMPARE(otherDevice.get("/api/v1/me").status, 401);
        QCOMPARE(otherUser.get("/api/v1/me").status, 200);
    }

    void stateSurvivesRestart_data() {
        QTest::addColumn<bool>("crash");
        QTest::newRow("stopped") << false;
        QTest::newRow("crashed") << true; // the data folder as it was while serving
    }
    // Users, settings, a share, a trash item and a token are created, then the server restarts and
    // every one must still be there. In the "crashed" row the restart uses a copy taken while the
    // server was still serving.
    void stateSurvivesRestart() {
        QFETCH(bool, crash);
        start();
        Api boss = admin();
        // A token with its own device name. It must still be accepted after the restart, so
        // sessions are part of the saved state.
        const QString token = m_server->issueToken("demo", "laptop");
        Api api(m_server->port(), token);
        Reply created = boss.post("/api/v1/admin/users", {{"username", "olga"},
                                                          {"password", "secret"},
                                                          {"displayName", "Ольга"},
                                                          {"role", "user"},
                                                          {"quota", 5000}});
        QCOMPARE(created.json.value("displayName").toString(), "Ольга");
        QCOMPARE(boss.putSettings({{"serverName", "Дом"}, {"trashDays", 7}}).status, 200);
        putFile("demo", "/a.txt", "a");
        Reply share =
            api.post("/api/v1/shares",
                     {{"path", "/a.txt"}, {"password", "pw"}, {"expiresAt", QJsonValue()}});
        // A share's address is built from the server's base URL, "/s/" and the share id.
        QCOMPARE(share.json.value("url").toString(),
                 m_server->baseUrl() + "/s/" + share.json.value("id").toString());
        QCOMPARE(share.json.value("hasPassword").toBool(), true);
        api.post("/api/v1/files/delete", {{"paths", QJsonArray{"/a.txt"}}});
        QTemporaryDir copy;
        Options o;
        // The copy is made before stop(), so it holds the folder as a server killed at that moment
        // would leave it. The restarted server then serves the copy.
        if (crash) {
            QVERIFY(Drive::copyTree(m_dir->path(), copy.filePath("data")));
            o.dataDir = copy.filePath("data");
        }
        m_server->stop();

        // In the "stopped" row o.dataDir is empty, so the same folder is served again.
        start(o);
        Api again(m_server->port(), token);
        QCOMPARE(again.get("/api/v1/me").json["user"].toObject().value("username").toString(),
                 "demo");
        QCOMPARE(again.get("/api/v1/shares").json["shares"].toArray().size(), 1);
        QCOMPARE(again.get("/api/v1/trash").json["items"].toArray().size(), 1);
        QCOMPARE(Api(m_server->port()).get("/api/v1/info").json.value("name").toString(), "Дом");
        QCOMPARE(Api(m_server->port())
                     .post("/api/v1/auth/login", {{"username", "olga"}, {"password", "secret"}})
                     .status,
                 200);
        // 300 events is enough to hold everything this test did.
        QStringList actions;
        for (const QJsonValue &e :
             admin().get("/api/v1/admin/activity?limit=300").json["events"].toArray())
            actions << e.toObject().value("action").toString();
        // Newest first, these are the last five actions in reverse order: the login just made, the
        // delete, the share, the settings change and the account creation.
        QCOMPARE(actions.mid(0, 5),
                 (QStringList{"login", "delete", "share_create", "settings", "user_create"}));
    }

    // Each step changes files only through the API, and after each one the server's kept usage
    // must equal the on-disk total from walked.
    void usageFollowsWhatTheServerDoes() {
        Options o;
        o.usageRecountMs = std::numeric_limits<int>::max(); // the bookkeeping alone
        start(o);
        Api api = demo();
        putFile("demo", "/docs/a.txt", QByteArray(100, 'a'));
        putFile("demo", "/docs/sub/b.txt", QByteArray(50, 'b'));
        QCOMPARE(m_server->usage("demo"), 150); // counted when first needed
        // A step succeeds only with 200 and no per-item errors; a reply without an "errors" list
        // counts as having none.
        const auto ok = [](const Reply &r) {
            return r.status == 200 && r.json.value("errors").toArray().isEmpty();
        };
        // Every id currently in the trash, so restore and purge act on all of them.
        const auto trashIds = [&] {
            QJsonArray ids;
            for (const QJsonValue &v : api.get("/api/v1/trash").json["items"].toArray())
                ids.append(v.toObject().value("id"));
            return ids;
        };
        // Order matters, because steps use names that earlier steps made. The second upload
        // creates "/n (1).bin", which "rename" turns into "/x", and "copy a folder" makes "/docs
        // (1)", which "move" then moves.
        const QList<std::pair<const char *, std::function<bool()>>> steps = {
            {"upload", [&] { return ok(upload(api, "/n.bin", QByteArray(30, 'n'))); }},
            {"upload beside a taken name",
             [&] { return ok(upload(api, "/n.bin", QByteArray(20, 'n'))); }},
            {"upload over a file",
             [&] { return ok(upload(api, "/docs/a.txt", QByteArray(10, 'o'), "overwrite")); }},
            {"empty upload over a file",
             [&] { return ok(upload(api, "/n.bin", {}, "overwrite")); }},
            {"copy a folder",
             [&] {
                 return ok(
                     api.post("/api/v1/files/copy", {{"paths", QJsonArray{"/docs"}}, {"to", "/"}}));
             }},
            {"copy a file",
             [&] {
                 return ok(api.post("/api/v1/files/copy",
                                    {{"paths", QJsonArray{"/docs/a.txt"}}, {"to", "/docs/sub"}}));
             }},
            {"move",
             [&] {
                 return ok(api.post("/api/v1/files/move",
                                    {{"paths", QJsonArray{"/docs (1)"}}, {"to", "/docs/sub"}}));
             }},
            {"rename",
             [&] {
                 return ok(
                     api.post("/api/v1/files/rename", {{"path", "/n (1).bin"}, {"name", "x"}}));
             }},
            {"mkdir",
             [&] {
                 return ok(api.post("/api/v1/files/mkdir", {{"path", "/empty"}}));
             }},
            {"delete a file and a folder",
             [&] {
                 return ok(
                     api.post("/api/v1/files/delete", {{"paths", QJsonArray{"/x", "/docs/sub"}}}));
             }},
            {"restore",
             [&] {
                 return ok(api.post("/api/v1/trash/restore", {{"ids", trashIds()}}));
             }},
            {"delete and purge",
             [&] {
                 return ok(api.post("/api/v1/files/delete",
                                    {{"paths", QJsonArray{"/docs/a.txt"}}})) &&
                        ok(api.post("/api/v1/trash/delete", {{"ids", trashIds()}}));
             }},
            {"delete and empty the trash",
             [&] {
                 return ok(api.post("/api/v1/files/delete", {{"paths", QJsonArray{"/n.bin"}}})) &&
                        ok(api.post("/api/v1/trash/empty"));
             }},
        };
        // Checked after every step, so a mismatch is reported with the step that caused it and
        // both figures.
        for (const auto &[name, step] : steps) {
            QVERIFY2(step(), name);
            const qint64 kept = m_server->usage("demo");
            const qint64 onDisk = walked("demo");
            QVERIFY2(
                kept == onDisk,
                qPrintable(
                    QStringLiteral("%1: kept %2, on disk %3").arg(name).arg(kept).arg(onDisk)));
        }
    }

    // The rows are ways the server may learn of a file added behind its back: a restart, a recount
    // grown old, a recount before refusing, or a /me answer.
    void outsideChangesArePickedUp_data() {
        QTest::addColumn<QString>("rule");
        QTest::newRow("at start") << "restart";
        QTest::newRow("when the figure is old") << "stale";
        QTest::newRow("before refusing") << "refusal";
        QTest::newRow("when an answer shows it") << "me";
    }
    void outsideChangesArePickedUp() {
        QFETCH(QString, rule);
        Options o;
        o.accounts = {{"small", "pw", "", "user", 1000, false}};
        // With 0 the figure is old at once and is recounted later; the maximum leaves only the
        // row's own rule to trigger a recount.
        o.usageRecountMs = rule == "stale" ? 0 : std::numeric_limits<int>::max();
        start(o);
        QCOMPARE(m_server->usage("small"), 0);
        // 900 bytes appear after the server has counted 0, without its knowing.
        putFile("small", "/outside.bin", QByteArray(900, 'x'));
        // A fresh start counts what is on disk, including the new file.
        if (rule == "restart") start(o);
        Api api(m_server->port(), m_server->issueToken("small"));
        const auto create = [&](qint64 size) {
            return api.post("/api/v1/uploads", {{"path", "/u.bin"}, {"size", size}});
        };
        const auto cancel = [&](const Reply &created) {
            if (created.status == 200)
                api.del("/api/v1/uploads/" + created.json.value("id").toString());
        };
        // The /me answer itself must already show the 900 outside bytes.
        if (rule == "me") {
            QCOMPARE(api.get("/api/v1/me").json["user"].toObject().value("used").toInteger(), 900);
        } else if (rule == "refusal") {
            // A figure too high: counted with the file, which then goes from outside.
            start(o);
            // After the restart the figure includes the 900 bytes. Removing the file then leaves
            // the figure too high: a create of 1000 would be refused by it, so the server must
            // recount before refusing.
            QCOMPARE(m_server->usage("small"), 900);
            QVERIFY(QFile::remove(m_server->userRoot("small") + "/outside.bin"));
            // The restarted server may listen elsewhere and issue new tokens, so the client is
            // rebuilt.
            api = Api(m_server->port(), m_server->issueToken("small"));
        } else if (rule == "stale") {
            // Old after a walk's worth of time at most; an over-quota create until then.
            for (int i = 0; i < 200; ++i) {
                // Up to 200 tries, 5 ms apart. Each create of 200 bytes is cancelled if accepted,
                // so nothing stays reserved. The loop stops at the first 507, which comes once a
                // recount sees the 900 bytes (900 + 200 > 1000).
                const Reply r = create(200);
                cancel(r);
                if (r.status == 507) break;
                QTest::qWait(5);
            }
        }
        // At the limit exactly, by what is on disk now.
        const qint64 left = 1000 - walked("small");
        const Reply over = create(left + 1);
        QCOMPARE(over.status, 507);
        QCOMPARE(over.json.value("code").toString(), "quota_exceeded");
        const Reply fits = create(left);
        QCOMPARE(fits.status, 200);
        cancel(fits);
        // After the fitting upload is cancelled, the kept figure must again match the disk.
        QCOMPARE(m_server->usage("small"), walked("small"));
    }

    // The request log keeps each request as it crossed the wire: raw query, decoded pairs, headers
    // and body.
    void requestLogRecordsTheWireForm() {
        start();
        Api api = demo();
        m_server->clearRequests();
        // The search is answered by an injected fault, and it is still logged: the log holds two
        // entries.
        m_server->addFault({Fault::Kind::Status, "GET", "/api/v1/files/search", 1});
        // Sent unencoded by the client, so the server sees this query exactly. In decoding, "+"
        // becomes a space, %26 "&", %3D "=" and %D0%AF the letter "Я", and the repeated key keeps
        // both values in order.
        api.get("/api/v1/files/search?q=a+%26+b%3D&q=%D0%AF");
        api.post("/api/v1/files/mkdir", {{"path", "/x"}});
        const QList<RecordedRequest> log = m_server->requests();
        QCOMPARE(log.size(), 2);
        QCOMPARE(log[0].method, QByteArray("GET"));
        QCOMPARE(log[0].path, "/api/v1/files/search");
        QCOMPARE(log[0].rawQuery, QByteArray("q=a+%26+b%3D&q=%D0%AF"));
        QCOMPARE(log[0].query, (QList<QPair<QString, QString>>{{"q", "a & b="}, {"q", "Я"}}));
        // Headers are looked up by lower-case name whatever case the client used.
        QVERIFY(log[0].header("authorization").startsWith("Bearer "));
        QCOMPARE(log[1].header("content-type"), QByteArray("application/json"));
        QCOMPARE(QJsonDocument::fromJson(log[1].body).object().value("path").toString(), "/x");
    }

    // A status fault replaces matching answers for a set number of requests, and an offset fault
    // makes a correct chunk look mismatched once.
    void statusAndOffsetFaults() {
        start();
        Api api = demo();
        // Matches GET requests whose path starts with "/api/v1/files", twice, with a 502 HTML page
        // instead of the real answer.
        m_server->addFault({.kind = Fault::Kind::Status,
                            .method = "GET",
                            .pathPrefix = "/api/v1/files",
                            .times = 2,
                            .status = 502,
                            .body = "<html>bad gateway</html>",
                            .contentType = "text/html"});
        // A POST to a matching path is not affected, and it does not use up the fault's count.
        QCOMPARE(api.post("/api/v1/files/mkdir", {{"path", "/x"}}).status, 200); // other method
        for (int i = 0; i < 2; ++i) {
            Reply r = api.get("/api/v1/files/list?path=/");
            QCOMPARE(r.status, 502);
            QCOMPARE(r.body, QByteArray("<html>bad gateway</html>"));
        }
        // The third GET passes because the fault's two uses are spent.
        QCOMPARE(api.get("/api/v1/files/list?path=/").status, 200);

        const QString id =
            api.post("/api/v1/uploads", {{"path", "/u.bin"}, {"size", 8}}).json["id"].toString();
        QCOMPARE(api.chunk(id, 0, "abcd").status, 200);
        // Although 4 is the right offset, the chunk is refused as a mismatch that reports the true
        // offset 4. The same chunk sent again completes the 8-byte upload.
        m_server->addFault({.kind = Fault::Kind::OffsetMismatch, .method = "PUT"});
        Reply mismatch = api.chunk(id, 4, "efgh");
        QCOMPARE(mismatch.status, 409);
        QCOMPARE(mismatch.json.value("code").toString(), "offset_mismatch");
        QCOMPARE(mismatch.json.value("offset").toInteger(), 4);
        QCOMPARE(api.chunk(id, 4, "efgh").json.value("done").toBool(), true);
    }

    // A drop fault cuts the connection after a set number of body bytes; for uploads it either
    // loses the chunk or stores it before cutting.
    void dropFaults() {
        start();
        Api api = demo();
        putFile("demo", "/big.bin", QByteArray(100000, 'z'));
        // Headers still announce the full 100000 bytes, then exactly 500 arrive before the cut, so
        // the request fails on the client side.
        m_server->addFault(
            {.kind = Fault::Kind::Drop, .pathPrefix = "/api/v1/files/download", .dropAfter = 500});
        httplib::Client client("127.0.0.1", m_server->port());
        std::string got;
        std::string length;
        const auto res = client.Get(
            "/api/v1/files/download?path=%2Fbig.bin",
            {{"Authorization", "Bearer " + m_server->issueToken("demo").toStdString()}},
            [&](const httplib::Response &r) {
                length = r.get_header_value("Content-Length");
                return true;
            },
            [&](const char *data, size_t n) {
                got.append(data, n);
                return true;
            });
        // Length and bytes are captured by the callbacks, so they are known although the request
        // as a whole failed.
        QVERIFY(!res);
        QCOMPARE(length, std::string("100000"));
        QCOMPARE(got.size(), size_t(500));

        // A chunk lost on the way is not stored, unless the fault says it arrived first.
        const QString id =
            api.post("/api/v1/uploads", {{"path", "/u.bin"}, {"size", 8}}).json["id"].toString();
        // Cut after 3 bytes of a 4-byte chunk: the client sees no answer and the server keeps
        // offset 0.
        m_server->addFault({.kind = Fault::Kind::Drop, .method = "PUT", .dropAfter = 3});
        QCOMPARE(api.chunk(id, 0, "abcd").status, 0);
        QCOMPARE(api.get("/api/v1/uploads/" + id).json.value("offset").toInteger(), 0);
        // With applyFirst, the chunk is stored and only then is the connection cut. The client
        // again sees status 0, but the server holds offset 4, so a client must ask for the offset
        // before it retries.
        m_server->addFault(
            {.kind = Fault::Kind::Drop, .method = "PUT", .dropAfter = 3, .applyFirst = true});
        QCOMPARE(api.chunk(id, 0, "abcd").status, 0);
        QCOMPARE(api.get("/api/v1/uploads/" + id).json.value("offset").toInteger(), 4);
    }

    // The request takes effect, but its answer never starts.
    void vanishAppliesThenCloses() {
        // The mkdir takes effect but no answer is sent, so the client sees a read error and status
        // 0 while the folder exists.
        start();
        Api api = demo();
        m_server->addFault(
            {.kind = Fault::Kind::Vanish, .method = "POST", .pathPrefix = "/api/v1/files/mkdir"});
        const Reply lost = api.post("/api/v1/files/mkdir", {{"path", "/Новая"}});
        // A read error rather than a connect error: the request reached the server.
        QCOMPARE(lost.status, 0);
        QCOMPARE(lost.error, httplib::Error::Read);
        QCOMPARE(api.names("/"), QStringList{"Новая"});
    }

    // Stall faults hold a handler for ten minutes, far longer than the client's one-second read
    // timeout. The test ends by stopping the server while both handlers still sleep.
    void stallFaultsAndPromptStop() {
        start();
        putFile("demo", "/big.bin", QByteArray(100000, 'z'));
        const std::string auth = "Bearer " + m_server->issueToken("demo").toStdString();
        // After 1000 body bytes the download pauses. The client's one-second timeout ends it with
        // status 200 already seen and exactly 1000 bytes received.
        m_server->addFault({.kind = Fault::Kind::StallBody,
                            .pathPrefix = "/api/v1/files/download",
                            .stallMs = 600000,
                            .dropAfter = 1000});
        httplib::Client client("127.0.0.1", m_server->port());
        client.set_read_timeout(1);
        int status = 0;
        std::string got;
        const auto res = client.Get(
            "/api/v1/files/download?path=%2Fbig.bin", {{"Authorization", auth}},
            [&](const httplib::Response &r) {
                status = r.status;
                return true;
            },
            [&](const char *data, size_t n) {
                got.append(data, n);
                return true;
            });
        QVERIFY(!res);
        QCOMPARE(status, 200);
        QCOMPARE(got.size(), size_t(1000));

        // With no method or path given, the fault holds the next request's answer before any
        // header is sent.
        m_server->addFault({.kind = Fault::Kind::StallHead, .stallMs = 600000});
        httplib::Client waiting("127.0.0.1", m_server->port());
        waiting.set_read_timeout(1);
        // The request is logged before its answer stalls, so it appears as the last logged path.
        QVERIFY(!waiting.Get("/api/v1/info"));
        QCOMPARE(m_server->requests().last().path, "/api/v1/info");
        // Both handlers are still asleep; stop() must not wait them out.
        m_server->stop();
    }

    // The server serves HTTPS with a certificate it generates. A client that trusts that
    // certificate gets through, and one pointed at a missing CA file fails verification.
    void tlsWithTheGeneratedCertificate() {
        Options o;
        o.tls = true;
        start(o);
        QVERIFY(m_server->baseUrl().startsWith("https://127.0.0.1:"));
        // Trusts exactly the server's certificate file, with verification on, so success shows the
        // served certificate matches it.
        httplib::SSLClient trusting("127.0.0.1", m_server->port());
        trusting.set_ca_cert_path(m_server->certificatePath().toStdString().c_str());
        trusting.enable_server_certificate_verification(true);
        const auto res = trusting.Get("/api/v1/info");
        QVERIFY(res);
        QCOMPARE(res->status, 200);

        // The missing CA file leaves nothing to verify against, so the request must fail.
        httplib::SSLClient strict("127.0.0.1", m_server->port());
        strict.set_ca_cert_path("/nonexistent.pem");
        strict.enable_server_certificate_verification(true);
        QVERIFY(!strict.Get("/api/v1/info"));
    }

    // The demo option seeds a drive that looks used: folders, hundreds of photos spread over
    // months, thumbnails, trash, shares, extra users and searchable names.
    void demoDriveLooksAlive() {
        Options o;
        o.demo = true;
        start(o);
        Api api = demo();
        const QStringList top = api.names("/");
        for (const char *folder : {"Документы", "Фотографии", "Работа", "Видео"})
            QVERIFY2(top.contains(QString::fromUtf8(folder)), folder);
        // The first page of 200 out of 300 or more photos, newest first.
        Reply photos = api.get("/api/v1/files/photos?offset=0&limit=200");
        QVERIFY(photos.json.value("total").toInt() >= 300);
        const QJsonArray page = photos.json.value("entries").toArray();
        QCOMPARE(page.size(), 200);
        const auto time = [&](int i) {
            return QDateTime::fromString(page[i].toObject().value("mtime").toString(),
                                         Qt::ISODateWithMs);
        };
        QVERIFY(time(0) >= time(199));
        QVERIFY(time(0).daysTo(time(199)) < -30); // spread over months, newest first

        // The newest photo must yield a thumbnail; the check below looks only at the first bytes
        // of the image.
        const QString photo = page[0].toObject().value("path").toString();
        Reply thumb = api.get("/api/v1/files/thumb?path=" + enc(photo) + "&size=128");
        QCOMPARE(thumb.status, 200);
        QVERIFY(thumb.body.startsWith("\xFF\xD8"));
        // A text file has no thumbnail: 404.
        QCOMPARE(api.get("/api/v1/files/thumb?path=%2FREADME.txt&size=128").status, 404);

        // The remaining checks only need each part to be non-empty or to reach its stated minimum.
        QVERIFY(!api.get("/api/v1/trash").json["items"].toArray().isEmpty());
        QVERIFY(api.get("/api/v1/shares").json["shares"].toArray().size() >= 3);
        QVERIFY(admin().get("/api/v1/admin/users").json["users"].toArray().size() >= 3);
        QVERIFY(
            !api.get("/api/v1/files/search?q=" + enc("отчёт")).json["entries"].toArray().isEmpty());
    }
};

// The tests need only an event loop and no windows, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestDevServer)
#include "test_devserver.moc"
