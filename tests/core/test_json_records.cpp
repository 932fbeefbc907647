/*
 * Qt tests for the JSON layer: tolerant value readers, an ordered encoder, ISO UTC output, and the
 * record types that read server replies through them. Every fixture goes through parsed, which
 * wraps the text in an array and parses it, so values carry the same number representation as a
 * real reply and integers above 2^53 stay exact. Many rows feed missing or mistyped members and
 * check that readers fall back to empty, zero, false or invalid instead of failing. main fixes
 * local time at UTC+05:00, so local and UTC forms of every date differ.
 */
#include "formatting.h"
#include "json.h"
#include "records.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QTest>

#include <limits>

namespace {

// Values come from parsed text, as they do from the server: Qt keeps big integers exact only then.
QJsonValue parsed(const QByteArray &text) {
    // The brackets let a bare scalar such as 12 or null be parsed as a document. A fixture that
    // does not parse stops the whole run through qFatal rather than quietly becoming an empty
    // value.
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson("[" + text + "]", &error);
    if (error.error != QJsonParseError::NoError) qFatal("bad fixture: %s", text.constData());
    return doc.array().at(0);
}

QJsonObject object(const QByteArray &text) {
    return parsed(text).toObject();
}

// 2^53 + 1 is the smallest positive integer a double cannot hold, since it rounds to 2^53 =
// 9007199254740992. Reading it back exactly shows the value never passed through double.
constexpr qint64 twoPow53Plus1 = 9007199254740993LL;

} // namespace

class TestJsonRecords : public QObject {
    Q_OBJECT

private slots:
    void readers_data();
    void readers();
    void readersOfMissingMember();
    void mapAndList();
    void date_data();
    void date();
    void encodeKeepsOrderAndTypes();
    void isoUtcForm_data();
    void isoUtcForm();

    void entryReadsAllMembers();
    void entryMediaTests_data();
    void entryMediaTests();
    void entriesOfIsTolerant();
    void userDisplayName_data();
    void userDisplayName();
    void serverInfo_data();
    void serverInfo();
    void meAndLoginKeepUserObject();
    void batchResult();
    void photosResult();
    void adminStats();
    void adminStatsWithoutNestedObjects();
    void shareLinkExpiry_data();
    void shareLinkExpiry();
    void serverSettings();
    void otherRecordsReadTheirMembers();
    void recordsFromEmptyObject();
};

// Each row gives one value and what all three readers make of it. jsonStr renders any scalar as
// text, renders arrays and objects as compact JSON, and turns null into an empty string. jsonInt
// reads only numbers: fractions are truncated toward zero and values beyond qint64 are clamped, so
// 1e30 gives the maximum. jsonBool is true only for JSON true, never for 1 or the text "true".
void TestJsonRecords::readers_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("str");
    QTest::addColumn<qint64>("integer");
    QTest::addColumn<bool>("boolean");

    const qint64 max = std::numeric_limits<qint64>::max();
    const qint64 min = std::numeric_limits<qint64>::min();
    QTest::newRow("text") << QByteArray(R"("Привет")") << "Привет" << 0LL << false;
    QTest::newRow("numeric text not parsed") << QByteArray(R"("42")") << "42" << 0LL << false;
    QTest::newRow("text true is not true") << QByteArray(R"("true")") << "true" << 0LL << false;
    QTest::newRow("integer") << QByteArray("12") << "12" << 12LL << false;
    QTest::newRow("one is not true") << QByteArray("1") << "1" << 1LL << false;
    QTest::newRow("fraction") << QByteArray("2.5") << "2.5" << 2LL << false;
    QTest::newRow("truncated up") << QByteArray("3.9") << "3.9" << 3LL << false;
    // 2.5 gives 2, 3.9 gives 3 and -3.9 gives -3, which is truncation, not rounding and not
    // flooring.
    QTest::newRow("truncated toward zero") << QByteArray("-3.9") << "-3.9" << -3LL << false;
    QTest::newRow("2^53+1 exact") << QByteArray("9007199254740993") << "9007199254740993"
                                  << twoPow53Plus1 << false;
    QTest::newRow("-(2^53+1) exact")
        << QByteArray("-9007199254740993") << "-9007199254740993" << -twoPow53Plus1 << false;
    // The maximum itself is parsed as an exact integer, so it is read as is rather than clamped.
    QTest::newRow("qint64 max") << QByteArray("9223372036854775807") << "9223372036854775807" << max
                                << false;
    // 1e30 is far above 2^63, so it clamps to the maximum; jsonStr writes it back in exponent form
    // as 1e+30.
    QTest::newRow("huge clamps") << QByteArray("1e30") << "1e+30" << max << false;
    QTest::newRow("huge negative clamps") << QByteArray("-1e30") << "-1e+30" << min << false;
    QTest::newRow("true") << QByteArray("true") << "true" << 0LL << true;
    QTest::newRow("false") << QByteArray("false") << "false" << 0LL << false;
    QTest::newRow("null") << QByteArray("null") << "" << 0LL << false;
    QTest::newRow("array") << QByteArray(R"([1, "a"])") << R"([1,"a"])" << 0LL << false;
    QTest::newRow("object") << QByteArray(R"({"a": 1})") << R"({"a":1})" << 0LL << false;
}

void TestJsonRecords::readers() {
    QFETCH(QByteArray, json);
    const QJsonValue value = parsed(json);
    QTEST(jsonStr(value), "str");
    QTEST(jsonInt(value), "integer");
    QTEST(jsonBool(value), "boolean");
}

// A member that is absent reads as undefined, not null. Every reader must treat it like null and
// return its empty default.
void TestJsonRecords::readersOfMissingMember() {
    const QJsonValue missing = QJsonObject().value(QLatin1String("x"));
    QVERIFY(missing.isUndefined());
    QCOMPARE(jsonStr(missing), QString());
    QCOMPARE(jsonInt(missing), 0);
    QCOMPARE(jsonBool(missing), false);
    QVERIFY(!jsonDate(missing).isValid());
    QVERIFY(jsonMap(missing).isEmpty());
    QVERIFY(jsonList(missing).isEmpty());
}

// jsonMap and jsonList accept only their own JSON type. An array is not a map, an object is not a
// list, and a string containing "{}" is still a string.
void TestJsonRecords::mapAndList() {
    const QJsonValue obj = parsed(R"({"a": [1, 2]})");
    const QJsonValue arr = parsed("[1, 2]");
    QCOMPARE(jsonMap(obj), obj.toObject());
    QCOMPARE(jsonList(arr), arr.toArray());
    QVERIFY(jsonMap(arr).isEmpty());
    QVERIFY(jsonList(obj).isEmpty());
    QVERIFY(jsonMap(parsed(R"("{}")")).isEmpty());
    QVERIFY(jsonList(parsed("null")).isEmpty());
}

void TestJsonRecords::date_data() {
    // The tests run with local time fixed at UTC+05:00 (see main).
    QTest::addColumn<QByteArray>("json");
    // Each row gives the expected UTC instant, or an invalid QDateTime when the text must be
    // rejected.
    QTest::addColumn<QDateTime>("utc");

    const auto utc = [](int h, int m, int s = 0, int ms = 0) {
        return QDateTime(QDate(2024, 5, 1), QTime(h, m, s, ms), Qt::UTC);
    };
    QTest::newRow("Z") << QByteArray(R"("2024-05-01T09:30:00Z")") << utc(9, 30);
    QTest::newRow("milliseconds") << QByteArray(R"("2024-05-01T09:30:00.123Z")")
                                  << utc(9, 30, 0, 123);
    // Fractions of any length are reduced to milliseconds, so .123456789 gives 123 ms, while .1
    // and .12 are scaled up to 100 and 120 ms.
    QTest::newRow("nanoseconds") << QByteArray(R"("2024-05-01T09:30:05.123456789Z")")
                                 << utc(9, 30, 5, 123);
    QTest::newRow("tenths") << QByteArray(R"("2024-05-01T09:30:05.1Z")") << utc(9, 30, 5, 100);
    QTest::newRow("hundredths") << QByteArray(R"("2024-05-01T09:30:05.12Z")") << utc(9, 30, 5, 120);
    // A point with no digits, or a non-digit in the fraction, makes the whole text invalid rather
    // than dropping the fraction.
    QTest::newRow("point without digits")
        << QByteArray(R"("2024-05-01T09:30:05.Z")") << QDateTime();
    QTest::newRow("letter in fraction")
        << QByteArray(R"("2024-05-01T09:30:05.1xZ")") << QDateTime();
    QTest::newRow("no such day") << QByteArray(R"("2024-02-30T09:30:00Z")") << QDateTime();
    // An explicit offset is subtracted, so 12:30 at +03:00 is 09:30 UTC and 04:30 at -05:00 is
    // also 09:30 UTC.
    QTest::newRow("offset") << QByteArray(R"("2024-05-01T12:30:00+03:00")") << utc(9, 30);
    QTest::newRow("negative offset") << QByteArray(R"("2024-05-01T04:30:00-05:00")") << utc(9, 30);
    // A text without a zone is read as local time, so 14:30 at the fixed +05:00 is 09:30 UTC.
    QTest::newRow("no zone is local") << QByteArray(R"("2024-05-01T14:30:00")") << utc(9, 30);
    QTest::newRow("empty") << QByteArray(R"("")") << QDateTime();
    QTest::newRow("garbage") << QByteArray(R"("вчера")") << QDateTime();
    QTest::newRow("bad month") << QByteArray(R"("2024-13-01T09:30:00Z")") << QDateTime();
    // A number and null are never dates, even when the number could be read as seconds since the
    // epoch.
    QTest::newRow("number") << QByteArray("1714555800") << QDateTime();
    QTest::newRow("null") << QByteArray("null") << QDateTime();
}

// One fixture is read four ways. jsonDate returns local time. jsonUtcDate, utcDateOfText on the
// raw UTF-8 bytes, and an Entry's mtime all keep UTC. All four must agree on validity and on the
// instant.
void TestJsonRecords::date() {
    QFETCH(QByteArray, json);
    QFETCH(QDateTime, utc);
    const QDateTime result = jsonDate(parsed(json));
    // Entries keep the same instant in UTC, read from the value or from the text's own bytes,
    // and show the same local time.
    const QByteArray text = parsed(json).toString().toUtf8();
    // The raw fixture text becomes the mtime member, so the number and null rows also test Entry
    // with a mistyped member.
    const Entry entry = Entry::fromJson(object("{\"mtime\": " + json + "}"));
    const QList<QDateTime> kept{jsonUtcDate(parsed(json)), utcDateOfText(text), entry.mtime};
    QCOMPARE(result.isValid(), utc.isValid());
    for (const QDateTime &time : kept)
        QCOMPARE(time.isValid(), utc.isValid());
    // Invalid rows stop after the validity checks, because an invalid QDateTime has no instant or
    // spec worth comparing.
    if (!utc.isValid()) return;
    QCOMPARE(result.timeSpec(), Qt::LocalTime);
    // Comparing through toUTC checks the instant whatever zone the result is expressed in.
    QCOMPARE(result.toUTC(), utc);
    for (const QDateTime &time : kept) {
        QCOMPARE(time.timeSpec(), Qt::UTC);
        QCOMPARE(time, utc);
        // fmtDate converts to local time first, so a UTC value and its local twin must print the
        // same text.
        QCOMPARE(fmtDate(time), fmtDate(result));
    }
}

// encodeJson writes the pairs in the order they are listed, as compact JSON; a QJsonObject would
// instead keep its keys sorted. An undefined value is written as null, quotes inside text are
// escaped, Cyrillic text is left unescaped, and the 64-bit size is written in full.
void TestJsonRecords::encodeKeepsOrderAndTypes() {
    const JsonFields fields = {
        {QStringLiteral("path"), QStringLiteral("/Фото \"лето\"")},
        {QStringLiteral("size"), qint64(twoPow53Plus1)},
        {QStringLiteral("conflict"), QStringLiteral("rename")},
        {QStringLiteral("expiresAt"), QJsonValue(QJsonValue::Null)},
        {QStringLiteral("mtime"), QJsonValue(QJsonValue::Undefined)},
        {QStringLiteral("paths"), QJsonArray{QStringLiteral("/a"), QStringLiteral("/b")}},
        {QStringLiteral("disabled"), true},
        {QStringLiteral("meta"), QJsonObject{{QStringLiteral("k"), 1}}},
    };
    const QByteArray expected =
        R"({"path":"/Фото \"лето\"","size":9007199254740993,"conflict":"rename",)"
        R"("expiresAt":null,"mtime":null,"paths":["/a","/b"],"disabled":true,"meta":{"k":1}})";
    const QByteArray body = encodeJson(fields);
    QCOMPARE(body, expected);
    // An empty field list encodes as an empty object, not as empty text.
    QCOMPARE(encodeJson({}), QByteArray("{}"));
    // Escapes, control characters and fractions read back as what was written.
    const JsonFields odd{{QStringLiteral("ключ \\ \""), QStringLiteral("tab\there\n\x01 😀")},
                         {QStringLiteral("half"), 0.5},
                         {QStringLiteral("negative"), -42}};
    // The reference is built by inserting the same pairs into a QJsonObject, so this check
    // compares content only and not key order.
    QJsonObject same;
    for (const auto &[key, value] : odd)
        same.insert(key, value);
    QCOMPARE(QJsonDocument::fromJson(encodeJson(odd)).object(), same);
    // The text must read back as the same object.
    QCOMPARE(QJsonDocument::fromJson(body).object().value(QLatin1String("size")).toInteger(),
             twoPow53Plus1);
}

// isoUtc always writes UTC with exactly three fraction digits and a trailing Z. Local times are
// shifted back five hours, so 03:00 local on the first day of a year lands at 22:00 on the last
// day of the year before. An invalid time gives an empty string.
void TestJsonRecords::isoUtcForm_data() {
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QString>("text");

    QTest::newRow("local converted")
        << QDateTime(QDate(2024, 5, 1), QTime(14, 30), Qt::LocalTime) << "2024-05-01T09:30:00.000Z";
    QTest::newRow("milliseconds") << QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59, 7), Qt::UTC)
                                  << "2024-12-31T23:59:59.007Z";
    QTest::newRow("crosses a day")
        << QDateTime(QDate(2024, 1, 1), QTime(3, 0), Qt::LocalTime) << "2023-12-31T22:00:00.000Z";
    QTest::newRow("none") << QDateTime() << "";
}

void TestJsonRecords::isoUtcForm() {
    QFETCH(QDateTime, time);
    QTEST(isoUtc(time), "text");
}

// A size of 2^53 + 1 makes Entry prove that it reads sizes as integers. mtime is compared through
// toUTC so the spec Entry stores does not matter.
void TestJsonRecords::entryReadsAllMembers() {
    const Entry e = Entry::fromJson(object(R"({"name": "отпуск.mp4", "path": "/Видео/отпуск.mp4",
        "dir": false, "size": 9007199254740993, "mtime": "2024-05-01T09:30:00Z",
        "mime": "video/mp4", "thumb": true})"));
    QCOMPARE(e.name, QStringLiteral("отпуск.mp4"));
    QCOMPARE(e.path, QStringLiteral("/Видео/отпуск.mp4"));
    QCOMPARE(e.dir, false);
    QCOMPARE(e.size, twoPow53Plus1);
    QCOMPARE(e.mtime.toUTC(), QDateTime(QDate(2024, 5, 1), QTime(9, 30), Qt::UTC));
    QCOMPARE(e.mime, QStringLiteral("video/mp4"));
    QCOMPARE(e.thumb, true);
}

// isImage and isVideo check the MIME prefix case-sensitively and are false for any folder,
// whatever MIME type it carries.
void TestJsonRecords::entryMediaTests_data() {
    QTest::addColumn<bool>("dir");
    QTest::addColumn<QString>("mime");
    QTest::addColumn<bool>("image");
    QTest::addColumn<bool>("video");

    QTest::newRow("image file") << false << "image/jpeg" << true << false;
    QTest::newRow("video file") << false << "video/mp4" << false << true;
    QTest::newRow("folder with image mime") << true << "image/jpeg" << false << false;
    QTest::newRow("folder with video mime") << true << "video/mp4" << false << false;
    QTest::newRow("case-sensitive") << false << "Image/jpeg" << false << false;
    QTest::newRow("no mime") << false << "" << false << false;
    QTest::newRow("audio") << false << "audio/mpeg" << false << false;
}

void TestJsonRecords::entryMediaTests() {
    QFETCH(bool, dir);
    QFETCH(QString, mime);
    // Built directly as an object rather than parsed from text, because only a bool and a string
    // are needed.
    QJsonObject json{{QStringLiteral("dir"), dir}, {QStringLiteral("mime"), mime}};
    const Entry e = Entry::fromJson(json);
    QTEST(e.isImage(), "image");
    QTEST(e.isVideo(), "video");
}

// Items that are not objects still yield an Entry with empty fields, so here the list keeps all
// four items in array order. An entries member that is an object, or one that is missing, gives an
// empty list.
void TestJsonRecords::entriesOfIsTolerant() {
    const QList<Entry> list =
        entriesOf(object(R"({"entries": [{"name": "a", "dir": true}, 5, "b", {"name": "c"}]})"));
    QCOMPARE(list.size(), 4);
    QCOMPARE(list.at(0).name, QStringLiteral("a"));
    QCOMPARE(list.at(0).dir, true);
    QCOMPARE(list.at(1).name, QString());
    QCOMPARE(list.at(2).name, QString());
    QCOMPARE(list.at(3).name, QStringLiteral("c"));
    QVERIFY(entriesOf(object(R"({"entries": {"name": "a"}})")).isEmpty());
    QVERIFY(entriesOf(QJsonObject()).isEmpty());
}

// displayName falls back to username when it is missing, null or empty, and stays empty when there
// is no username either. isAdmin needs the role to be exactly admin, so Admin with a capital
// letter does not count.
void TestJsonRecords::userDisplayName_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("displayName");
    QTest::addColumn<bool>("admin");

    QTest::newRow("own name") << QByteArray(R"({"username": "anna", "displayName": "Анна"})")
                              << "Анна" << false;
    QTest::newRow("empty falls back")
        << QByteArray(R"({"username": "anna", "displayName": ""})") << "anna" << false;
    QTest::newRow("missing falls back")
        << QByteArray(R"({"username": "anna", "role": "admin"})") << "anna" << true;
    QTest::newRow("neither") << QByteArray(R"({"role": "Admin"})") << "" << false;
    QTest::newRow("null falls back")
        << QByteArray(R"({"username": "bob", "displayName": null})") << "bob" << false;
}

void TestJsonRecords::userDisplayName() {
    QFETCH(QByteArray, json);
    const User u = User::fromJson(object(json));
    QTEST(u.displayName, "displayName");
    QTEST(u.isAdmin(), "admin");
}

// The name falls back to a built-in default when it is missing or empty. webdav and sharing
// default to true, and only a JSON false turns them off, so the texts "false" and "no", null and 0
// all leave them on.
void TestJsonRecords::serverInfo_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("webdav");
    QTest::addColumn<bool>("sharing");

    QTest::newRow("bare") << QByteArray("{}") << "Кируно" << true << true;
    QTest::newRow("empty name") << QByteArray(R"({"name": ""})") << "Кируно" << true << true;
    QTest::newRow("own name") << QByteArray(R"({"name": "Дом"})") << "Дом" << true << true;
    QTest::newRow("webdav false") << QByteArray(R"({"webdav": false})") << "Кируно" << false
                                  << true;
    QTest::newRow("sharing false")
        << QByteArray(R"({"sharing": false})") << "Кируно" << true << false;
    QTest::newRow("text false is true")
        << QByteArray(R"({"webdav": "false", "sharing": "no"})") << "Кируно" << true << true;
    QTest::newRow("null and zero are true")
        << QByteArray(R"({"webdav": null, "sharing": 0})") << "Кируно" << true << true;
}

void TestJsonRecords::serverInfo() {
    QFETCH(QByteArray, json);
    const ServerInfo info = ServerInfo::fromJson(object(json));
    QTEST(info.name, "name");
    QTEST(info.webdav, "webdav");
    QTEST(info.sharing, "sharing");
}

// The same reply serves as both a me answer and a login answer. Each result keeps the raw user
// object next to the parsed User and the disk figures.
void TestJsonRecords::meAndLoginKeepUserObject() {
    const QJsonObject answer = object(R"({"token": "t0k", "user": {"id": "u1", "username": "anna",
        "role": "admin", "quota": 9007199254740993, "used": 5, "disabled": true,
        "createdAt": "2024-01-01T00:00:00Z"}, "disk": {"total": 9007199254740993, "free": 7}})");

    const MeResult me = MeResult::fromJson(answer);
    QCOMPARE(me.userJson, answer.value(QLatin1String("user")).toObject());
    QCOMPARE(me.user.id, QStringLiteral("u1"));
    // The user object has no displayName member, so the parsed name falls back to the username.
    QCOMPARE(me.user.displayName, QStringLiteral("anna"));
    QCOMPARE(me.user.quota, twoPow53Plus1);
    QCOMPARE(me.user.used, 5);
    QCOMPARE(me.user.disabled, true);
    QVERIFY(me.user.isAdmin());
    QCOMPARE(me.disk.total, twoPow53Plus1);
    QCOMPARE(me.disk.free, 7);

    const LoginResult login = LoginResult::fromJson(answer);
    QCOMPARE(login.token, QStringLiteral("t0k"));
    QCOMPARE(login.userJson, me.userJson);
    QCOMPARE(login.user.username, QStringLiteral("anna"));

    // When user is an array and disk is text, the raw copy is empty and the parsed fields stay at
    // their defaults instead of failing.
    const MeResult broken = MeResult::fromJson(object(R"({"user": [1], "disk": "full"})"));
    QVERIFY(broken.userJson.isEmpty());
    QCOMPARE(broken.user.username, QString());
    QCOMPARE(broken.disk.total, 0);
}

// done counts the items of the done array whatever their type. errors keeps, in order, only the
// non-empty error texts, skipping items without one and items that are not objects: here two of
// five.
void TestJsonRecords::batchResult() {
    const BatchResult b = BatchResult::fromJson(object(R"({"done": ["/a", {"x": 1}],
        "errors": [{"path": "/b", "error": "Нет доступа"}, {"path": "/c"}, {"error": ""}, "x",
                   {"error": "Файл занят"}]})"));
    QCOMPARE(b.done, 2);
    QCOMPARE(b.errors, QStringList({QStringLiteral("Нет доступа"), QStringLiteral("Файл занят")}));

    // A done that is a number rather than an array counts as zero, and a null errors member gives
    // an empty list.
    const BatchResult empty = BatchResult::fromJson(object(R"({"done": 3, "errors": null})"));
    QCOMPARE(empty.done, 0);
    QVERIFY(empty.errors.isEmpty());
}

void TestJsonRecords::photosResult() {
    const PhotosResult p = PhotosResult::fromJson(object(
        R"({"total": 9007199254740993, "entries": [{"name": "1.jpg"}, {"name": "2.mp4"}]})"));
    QCOMPARE(p.total, twoPow53Plus1);
    QCOMPARE(p.entries.size(), 2);
    QCOMPARE(p.entries.at(1).name, QStringLiteral("2.mp4"));
}

// AdminStats reads some values from nested members: memory from memory.sys, files, folders, used
// and trash from storage, and total and free from disk. urls renders each array item as text, so
// the number 5 becomes "5".
void TestJsonRecords::adminStats() {
    const AdminStats s = AdminStats::fromJson(object(R"({"version": "1.4.2", "hostname": "nas",
        "os": "linux", "arch": "amd64", "cpus": 4, "uptime": 90061, "memory": {"sys": 123456},
        "dataDir": "/srv/data", "ffmpeg": true, "urls": ["http://10.0.0.2:8080", 5],
        "users": 3, "sessions": 7, "shares": 2,
        "storage": {"files": 100, "folders": 10, "used": 9007199254740993, "trash": 42},
        "disk": {"total": 9007199254740993, "free": 1000}})"));
    QCOMPARE(s.version(), QStringLiteral("1.4.2"));
    QCOMPARE(s.hostname(), QStringLiteral("nas"));
    QCOMPARE(s.os(), QStringLiteral("linux"));
    QCOMPARE(s.arch(), QStringLiteral("amd64"));
    QCOMPARE(s.cpus(), 4);
    QCOMPARE(s.uptime(), 90061);
    QCOMPARE(s.memory(), 123456);
    QCOMPARE(s.dataDir(), QStringLiteral("/srv/data"));
    QCOMPARE(s.ffmpeg(), true);
    QCOMPARE(s.urls(), QStringList({QStringLiteral("http://10.0.0.2:8080"), QStringLiteral("5")}));
    QCOMPARE(s.users(), 3);
    QCOMPARE(s.sessions(), 7);
    QCOMPARE(s.shares(), 2);
    QCOMPARE(s.files(), 100);
    QCOMPARE(s.folders(), 10);
    QCOMPARE(s.storageUsed(), twoPow53Plus1);
    QCOMPARE(s.storageTrash(), 42);
    QCOMPARE(s.diskTotal(), twoPow53Plus1);
    QCOMPARE(s.diskFree(), 1000);
}

// When a nested member has the wrong type (memory a number, disk an array, urls a string), the
// accessors return zero or an empty list instead of reading the value itself.
void TestJsonRecords::adminStatsWithoutNestedObjects() {
    const AdminStats s = AdminStats::fromJson(
        object(R"({"version": "1", "memory": 5, "disk": [1], "urls": "http://x"})"));
    QCOMPARE(s.files(), 0);
    QCOMPARE(s.folders(), 0);
    QCOMPARE(s.storageUsed(), 0);
    QCOMPARE(s.storageTrash(), 0);
    QCOMPARE(s.memory(), 0);
    QCOMPARE(s.diskTotal(), 0);
    QVERIFY(s.urls().isEmpty());
}

// A share link expires only when expiresAt holds a date that can be parsed. Empty text, null and a
// missing member all leave expiresAt invalid.
void TestJsonRecords::shareLinkExpiry_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("expires");

    QTest::newRow("empty text") << QByteArray(R"({"expiresAt": ""})") << false;
    QTest::newRow("missing") << QByteArray("{}") << false;
    QTest::newRow("null") << QByteArray(R"({"expiresAt": null})") << false;
    QTest::newRow("date") << QByteArray(R"({"expiresAt": "2030-01-01T00:00:00Z"})") << true;
}

void TestJsonRecords::shareLinkExpiry() {
    QFETCH(QByteArray, json);
    QTEST(ShareLink::fromJson(object(json)).expiresAt.isValid(), "expires");
}

// ServerSettings reads webdav and sharing as false when they are absent, the opposite default to
// ServerInfo. toJson carries exactly the seven settings, and reading that object back gives the
// same object again, with the 2^53 + 1 quota still exact.
void TestJsonRecords::serverSettings() {
    const ServerSettings missing =
        ServerSettings::fromJson(object(R"({"serverName": "Дом", "registration": true})"));
    QCOMPARE(missing.webdav, false);
    QCOMPARE(missing.sharing, false);
    QCOMPARE(missing.registration, true);

    ServerSettings s = ServerSettings::fromJson(object(R"({"serverName": "Дом",
        "publicUrl": "https://cloud.example", "defaultQuota": 9007199254740993, "trashDays": 30,
        "registration": false, "webdav": true, "sharing": true})"));
    // Changed after parsing, so the output must come from the struct fields and not from the
    // object it was read from.
    s.trashDays = 7;

    const QJsonObject json = s.toJson();
    QCOMPARE(json.size(), 7);
    QCOMPARE(json.value(QLatin1String("serverName")), QJsonValue(QStringLiteral("Дом")));
    QCOMPARE(json.value(QLatin1String("publicUrl")),
             QJsonValue(QStringLiteral("https://cloud.example")));
    QCOMPARE(json.value(QLatin1String("defaultQuota")).toInteger(), twoPow53Plus1);
    QCOMPARE(json.value(QLatin1String("trashDays")), QJsonValue(7));
    QCOMPARE(json.value(QLatin1String("registration")), QJsonValue(false));
    QCOMPARE(json.value(QLatin1String("webdav")), QJsonValue(true));
    QCOMPARE(json.value(QLatin1String("sharing")), QJsonValue(true));

    // encodeJson of toFields shows the key order the settings are listed in, which toJson cannot
    // show because its object keeps keys sorted.
    QCOMPARE(encodeJson(s.toFields()),
             QByteArray(R"({"serverName":"Дом","publicUrl":"https://cloud.example",)"
                        R"("defaultQuota":9007199254740993,"trashDays":7,"registration":false,)"
                        R"("webdav":true,"sharing":true})"));

    const ServerSettings back = ServerSettings::fromJson(json);
    QCOMPARE(back.defaultQuota, twoPow53Plus1);
    QCOMPARE(back.trashDays, 7);
    QCOMPARE(back.toJson(), json);
}

// The remaining records are each read from a full object and their members checked one by one.
// Dates are compared through toUTC, so the spec each record stores does not matter.
void TestJsonRecords::otherRecordsReadTheirMembers() {
    const TrashItem t = TrashItem::fromJson(object(R"({"id": "t1", "name": "a.txt",
        "path": "/docs/a.txt", "dir": true, "size": 9007199254740993,
        "expiresAt": "2024-06-01T00:00:00Z", "deletedAt": "2024-05-01T00:00:00Z"})"));
    QCOMPARE(t.id, QStringLiteral("t1"));
    QCOMPARE(t.name, QStringLiteral("a.txt"));
    QCOMPARE(t.path, QStringLiteral("/docs/a.txt"));
    QCOMPARE(t.dir, true);
    QCOMPARE(t.size, twoPow53Plus1);
    QCOMPARE(t.expiresAt.toUTC(), QDateTime(QDate(2024, 6, 1), QTime(0, 0), Qt::UTC));

    const ShareLink l = ShareLink::fromJson(object(R"({"id": "s1", "url": "https://x/s/s1",
        "path": "/a", "name": "a", "dir": true, "hasPassword": true, "downloads": 12})"));
    QCOMPARE(l.id, QStringLiteral("s1"));
    QCOMPARE(l.url, QStringLiteral("https://x/s/s1"));
    QCOMPARE(l.path, QStringLiteral("/a"));
    QCOMPARE(l.name, QStringLiteral("a"));
    QCOMPARE(l.dir, true);
    QCOMPARE(l.hasPassword, true);
    QCOMPARE(l.downloads, 12);

    const ActivityEvent a = ActivityEvent::fromJson(object(R"({"time": "2024-05-01T09:30:00Z",
        "user": "anna", "ip": "10.0.0.5", "action": "login", "detail": "app"})"));
    QCOMPARE(a.time.toUTC(), QDateTime(QDate(2024, 5, 1), QTime(9, 30), Qt::UTC));
    QCOMPARE(a.user, QStringLiteral("anna"));
    QCOMPARE(a.ip, QStringLiteral("10.0.0.5"));
    QCOMPARE(a.action, QStringLiteral("login"));
    QCOMPARE(a.detail, QStringLiteral("app"));

    const DeviceSession d = DeviceSession::fromJson(object(R"({"id": "d1", "username": "anna",
        "device": "Windows · PC", "client": "app", "ip": "10.0.0.5",
        "lastSeen": "2024-05-01T09:30:00Z", "current": true})"));
    QCOMPARE(d.id, QStringLiteral("d1"));
    QCOMPARE(d.username, QStringLiteral("anna"));
    QCOMPARE(d.device, QStringLiteral("Windows · PC"));
    QCOMPARE(d.client, QStringLiteral("app"));
    QCOMPARE(d.ip, QStringLiteral("10.0.0.5"));
    QCOMPARE(d.lastSeen.toUTC(), QDateTime(QDate(2024, 5, 1), QTime(9, 30), Qt::UTC));
    QCOMPARE(d.current, true);
}

void TestJsonRecords::recordsFromEmptyObject() {
    // Every member mistyped: the records take their defaults and never fail.
    const QJsonObject junk = object(R"({"name": null, "dir": "true", "size": "12",
        "mtime": 5, "id": [], "current": 1, "lastSeen": "", "time": {}})");
    const Entry e = Entry::fromJson(junk);
    QCOMPARE(e.name, QString());
    QCOMPARE(e.dir, false);
    QCOMPARE(e.size, 0);
    QVERIFY(!e.mtime.isValid());
    const DeviceSession d = DeviceSession::fromJson(junk);
    QCOMPARE(d.id, QStringLiteral("[]"));
    QCOMPARE(d.current, false);
    QVERIFY(!d.lastSeen.isValid());
    QVERIFY(!ActivityEvent::fromJson(junk).time.isValid());
}

// Same setup as the formatting tests: TZ is set before QCoreApplication and before any date is
// built, and qExec then runs the private slots in the order they are declared.
int main(int argc, char *argv[]) {
    // A fixed local zone east of UTC, so local and UTC times differ in every date test.
    qputenv("TZ", "<+05>-5");
    QCoreApplication app(argc, argv);
    TestJsonRecords test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_json_records.moc"
