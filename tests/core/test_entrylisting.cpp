// The listing reader against QJsonDocument and entriesOf: every text it reads gives the same
// records, into a list or a table, and what it leaves to them it declines as a whole; a table
// gives back the records it was given, whatever they hold.
#include "entry.h"
#include "entrylisting.h"
#include "entrytable.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <algorithm>

// Compares readEntryListing, readEntryTable and EntryTableStream with the reference road,
// QJsonDocument plus entriesOf, and checks that an EntryTable returns large inputs intact.
class TestEntryListing : public QObject {
    Q_OBJECT

private slots:
    void sameAsDocument_data();
    void sameAsDocument();
    void tableAcrossBlocks();
};

// Each row pairs raw bytes with whether the readers must accept them. Accepted rows must match
// entriesOf record by record; declined rows must be declined by every reader.
void TestEntryListing::sameAsDocument_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("read"); // false: left to QJsonDocument

    // The size is one past 2^53, a value a double cannot hold, and it must match entriesOf;
    // microsecond fractions and non-ASCII names must match too.
    QTest::newRow("as the server writes")
        << QByteArray(
               R"({"entries":[{"dir":true,"mime":"","mtime":"2024-10-27T01:24:23.000Z","name":"Фото)"
               R"( 2024","path":"/Большая папка/Фото 2024","size":0,"thumb":false},{"dir":false,)"
               R"("mime":"image/jpeg","mtime":"2023-02-01T10:00:00.123456Z","name":"ёлка_IMG.JPG",)"
               R"("path":"/Большая папка/ёлка_IMG.JPG","size":9007199254740993,"thumb":true}]})")
        << true;
    // Blanks around every token, reordered and unknown members, simple escapes and an empty object
    // are all read; unknown members are skipped.
    QTest::newRow("spaces, other order, other members")
        << QByteArray("\r\n {\t\"path\" : \"/\" , \"entries\" : [ { \"size\" : -12 , \"x\" : "
                      "null, \"name\" : \"a\\\"b\\\\c\\/d\\n\\t\\b\\f\\r\" , \"y\": 15, "
                      "\"z\": \"\xF0\x9F\x93\x81\" } , { } ] , \"total\" : 2 } \n")
        << true;
    // Members of the wrong JSON type are still read and must give whatever entriesOf gives for
    // them.
    QTest::newRow("members of other types")
        << QByteArray(R"({"entries":[{"name":null,"path":true,"mime":false,"dir":"true",)"
                      R"("thumb":1,"size":"5","mtime":17},{"dir":null,"size":true,)"
                      R"("mtime":null,"thumb":"true"}]})")
        << true;
    // Offsets, local times, other layouts, an impossible date, a word and an empty string are all
    // read. Each must yield the same QDateTime and time spec as entriesOf, invalid ones included.
    QTest::newRow("every time form")
        << QByteArray(
               R"({"entries":[{"mtime":"2024-05-01T12:30:00+03:00"},{"mtime":"2024-05-01T14:30:00"},)"
               R"({"mtime":"2024-05-01 09:30"},{"mtime":"2024-05-01T09:30:05.1Z"},{"mtime":"вчера"},)"
               R"({"mtime":"2024-02-30T09:30:00Z"},{"mtime":""},{"mtime":"2024-05-01T09:30:00\/"}]})")
        << true;
    // Elements that are not objects do not make the text declined; entriesOf decides what they
    // become.
    QTest::newRow("elements that are not objects")
        << QByteArray(R"({"entries":[null,1,"x",true,{"name":"a"},false]})") << true;
    // Missing, null or empty entries still read as valid listings.
    QTest::newRow("no entries") << QByteArray(R"({"other":"x"})") << true;
    QTest::newRow("entries not a list") << QByteArray(R"({"entries":null})") << true;
    QTest::newRow("empty object") << QByteArray("{}") << true;
    QTest::newRow("empty list") << QByteArray(R"({"entries":[]})") << true;
    QTest::newRow("raw DEL and nonchar")
        << QByteArray("{\"entries\":[{\"name\":\"a\x7F\xEF\xBF\xBF\"}]}") << true;

    // Left to QJsonDocument, whatever it makes of them.
    QTest::newRow("\\u escape") << QByteArray(R"({"entries":[{"name":"\u0041"}]})") << false;
    QTest::newRow("lone surrogate escaped")
        << QByteArray(
               R"({"entries":[{"name":"a\ud800","path":"/x/a\ud800"},{"name":"b","path":"/x/b"}]})")
        << false;
    // Nesting at any level, and entries given as an object, are declined.
    QTest::newRow("nested member") << QByteArray(R"({"entries":[{"meta":{"a":1}}]})") << false;
    QTest::newRow("nested element") << QByteArray(R"({"entries":[[1]]})") << false;
    QTest::newRow("entries an object") << QByteArray(R"({"entries":{}})") << false;
    // Only plain integers are read: fractions, exponents, 19 or more digits, minus zero and
    // leading zeros are declined.
    QTest::newRow("fraction") << QByteArray(R"({"entries":[{"size":1.0}]})") << false;
    QTest::newRow("exponent") << QByteArray(R"({"entries":[{"size":1e3}]})") << false;
    QTest::newRow("19 digits") << QByteArray(R"({"entries":[{"size":1234567890123456789}]})")
                               << false;
    QTest::newRow("19 nines") << QByteArray(R"({"entries":[{"size":9999999999999999999}]})")
                              << false;
    QTest::newRow("long negative")
        << QByteArray(
               R"({"a":-99999999999999999999999,"entries":[{"size":-92233720368547758080}]})")
        << false;
    // A leading U+FEFF: QJsonDocument drops it from a plain string and keeps it when the
    // string holds an escape, in a name as in a time.
    QTest::newRow("U+FEFF before a name with an escape")
        << QByteArray("{\"entries\":[{\"name\":\"\xEF\xBB\xBF"
                      "a\\tb\"}]}")
        << false;
    QTest::newRow("U+FEFF before a plain name")
        << QByteArray("{\"entries\":[{\"name\":\"\xEF\xBB\xBF\xEF\xBB\xBF"
                      "ab\"}]}")
        << false;
    QTest::newRow("U+FEFF before a time with an escape")
        << QByteArray("{\"entries\":[{\"mtime\":\"\xEF\xBB\xBF"
                      "2024-05-01T09:30:00Z\\n\"}]}")
        << false;
    QTest::newRow("U+FEFF before a plain time")
        << QByteArray("{\"entries\":[{\"mtime\":\"\xEF\xBB\xBF"
                      "2024-05-01T09:30:00Z\"}]}")
        << false;
    QTest::newRow("minus zero") << QByteArray(R"({"entries":[{"size":-0}]})") << false;
    QTest::newRow("leading zero") << QByteArray(R"({"entries":[{"size":01}]})") << false;
    // Numeric names, repeated members or entries and escaped keys are declined, so the reader
    // never has to match QJsonDocument's choices for them.
    QTest::newRow("number as a name") << QByteArray(R"({"entries":[{"name":5}]})") << false;
    QTest::newRow("repeated member")
        << QByteArray(R"({"entries":[{"name":"a","name":"b"}]})") << false;
    QTest::newRow("repeated entries") << QByteArray(R"({"entries":[],"entries":[{}]})") << false;
    QTest::newRow("escaped key") << QByteArray(R"({"entries":[{"na\/me":"a"}]})") << false;
    // A byte-order mark, malformed or surrogate UTF-8, raw control characters and every structural
    // fault, down to empty input, are declined.
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF{\"entries\":[]}") << false;
    QTest::newRow("invalid UTF-8")
        << QByteArray("{\"entries\":[{\"name\":\"a\xC0\xAF\"}]}") << false;
    QTest::newRow("surrogate in UTF-8")
        << QByteArray("{\"entries\":[{\"name\":\"\xED\xA0\x80\"}]}") << false;
    QTest::newRow("control character")
        << QByteArray("{\"entries\":[{\"name\":\"a\x01\"}]}") << false;
    QTest::newRow("top-level list") << QByteArray(R"([{"name":"a"}])") << false;
    QTest::newRow("trailing comma") << QByteArray(R"({"entries":[{"name":"a"},]})") << false;
    QTest::newRow("cut short") << QByteArray(R"({"entries":[{"name":"a"})") << false;
    QTest::newRow("garbage after") << QByteArray(R"({"entries":[]} x)") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

namespace {

// The time spec is compared separately because two QDateTimes in different specs compare equal
// when they denote the same instant.
void compareEntries(const QList<Entry> &read, const QList<Entry> &expected) {
    QCOMPARE(read.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const Entry &a = read.at(i);
        const Entry &b = expected.at(i);
        QCOMPARE(a.name, b.name);
        QCOMPARE(a.path, b.path);
        QCOMPARE(a.dir, b.dir);
        QCOMPARE(a.size, b.size);
        QCOMPARE(a.mtime, b.mtime);
        QCOMPARE(a.mtime.timeSpec(), b.mtime.timeSpec());
        QCOMPARE(a.mime, b.mime);
        QCOMPARE(a.thumb, b.thumb);
    }
}

} // namespace

void TestEntryListing::sameAsDocument() {
    QFETCH(QByteArray, json);
    const std::optional<QList<Entry>> read = readEntryListing(json);
    const std::optional<EntryTable> table = readEntryTable(json);
    // QTEST checks the row's read column; the table reader must agree with it.
    QTEST(read.has_value(), "read");
    QCOMPARE(table.has_value(), read.has_value());
    QJsonParseError error{};
    // The reference is built even for declined rows: a failed parse gives a null document, an
    // empty object and no records. The fromEntries round trip must still hold.
    const QList<Entry> expected = entriesOf(QJsonDocument::fromJson(json, &error).object());
    // The general road's records kept in a table.
    compareEntries(EntryTable::fromEntries(expected).entries(), expected);
    // Piece by piece, of any size, it reads the same and declines the same, whatever size the
    // answer declared (none, its own, a lie far beyond it).
    const std::pair<qsizetype, qint64> runs[] = {{1, 0}, {3, json.size()}, {64, qint64(1) << 40}};
    for (const auto &[piece, told] : runs) {
        EntryTableStream stream;
        if (told > 0) stream.setTotalSize(told);
        bool ok = true;
        // The last piece holds only what remains: 10 bytes in pieces of 3 go in as 3, 3, 3 and 1.
        for (qsizetype from = 0; ok && from < json.size(); from += piece)
            ok =
                stream.read(QByteArrayView(json).sliced(from, std::min(piece, json.size() - from)));
        // The final empty read marks the end. It runs even after a piece failed, and ok stays
        // false then.
        ok = stream.read({}, true) && ok;
        QCOMPARE(ok, read.has_value());
        if (ok) compareEntries(stream.take().entries(), expected);
    }
    // Declined rows end here; for read rows QJsonDocument must also have parsed cleanly, so the
    // records compared are real.
    if (!read) return;
    QCOMPARE(error.error, QJsonParseError::NoError);
    compareEntries(*read, expected);
    compareEntries(table->entries(), expected);
}

// A table large enough to fill several blocks of records and of text, with a name longer
// than a block, gives back every record and finds every path.
void TestEntryListing::tableAcrossBlocks() {
    QList<Entry> entries;
    const QString filler(60, QLatin1Char('x'));
    // 70000 records with names over 60 characters; paths are under /docs/ except where i % 1000 ==
    // 7, under /elsewhere/.
    for (int i = 0; i < 70000; ++i) {
        Entry e;
        e.name = QStringLiteral("файл %1 ").arg(i) + filler;
        e.path =
            (i % 1000 == 7 ? QStringLiteral("/elsewhere/") : QStringLiteral("/docs/")) + e.name;
        e.size = i;
        e.mtime = QDateTime::fromMSecsSinceEpoch(qint64(i) * 1000, Qt::UTC);
        e.mime = QStringLiteral("text/plain");
        entries.append(e);
    }
    Entry huge;
    // 5 << 20 is 5,242,880 characters. Inserted at 40000, it shifts every later record by one.
    huge.name = QString(5 << 20, QLatin1Char('h'));
    huge.path = QStringLiteral("/docs/") + huge.name;
    entries.insert(40000, huge);
    const EntryTable table = EntryTable::fromEntries(entries);
    compareEntries(table.entries(), entries);
    // Checks the first record, the huge one, index 65536 and the last; hasPath takes the path as
    // UTF-8 bytes.
    for (const qsizetype i : {qsizetype(0), qsizetype(40000), qsizetype(65536), entries.size() - 1})
        QVERIFY(table.hasPath(i, entries.at(i).path.toUtf8()));
}

QTEST_GUILESS_MAIN(TestEntryListing)
#include "test_entrylisting.moc"
