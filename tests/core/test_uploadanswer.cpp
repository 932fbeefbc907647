// The upload answer reader against QJsonDocument and UploadAnswer::fromJson: every text it
// reads gives the same answer, and what it leaves to them it declines as a whole.
#include "json.h"
#include "uploadanswer.h"

#include <QJsonDocument>
#include <QTest>

namespace {

// Compares every Entry field; the time spec is checked on its own because QDateTime equality only
// compares the instant, so a UTC time and the same moment in local time would otherwise count as
// equal.
bool sameEntry(const Entry &a, const Entry &b) {
    return a.name == b.name && a.path == b.path && a.dir == b.dir && a.size == b.size &&
           a.mtime == b.mtime && a.mtime.timeSpec() == b.mtime.timeSpec() && a.mime == b.mime &&
           a.thumb == b.thumb;
}

// Builds the failure message for one answer: an absent id, offset or entry prints as "(none)", and
// the entry is shown as path, name and millisecond ISO time joined by '|'.
QString describe(const UploadAnswer &a) {
    // The first arg call takes two strings so %1 and %2 are filled in one pass; the later single
    // arg calls fill %3 to %6 in order.
    return QStringLiteral("id=%1 offset=%2 chunkSize=%3 done=%4 skipped=%5 entry=%6")
        .arg(a.id.value_or(QStringLiteral("(none)")),
             a.offset ? QString::number(*a.offset) : QStringLiteral("(none)"))
        .arg(a.chunkSize)
        .arg(a.done)
        .arg(a.skipped)
        .arg(a.entry ? a.entry->path + u'|' + a.entry->name + u'|' +
                           a.entry->mtime.toString(Qt::ISODateWithMs)
                     : QStringLiteral("(none)"));
}

bool same(const UploadAnswer &a, const UploadAnswer &b) {
    // The bool comparison of both entries comes first, so b.entry is only dereferenced when
    // a.entry is present and therefore b.entry is too.
    return a.id == b.id && a.offset == b.offset && a.chunkSize == b.chunkSize &&
           a.done == b.done && a.skipped == b.skipped && bool(a.entry) == bool(b.entry) &&
           (!a.entry || sameEntry(*a.entry, *b.entry));
}

} // namespace

class TestUploadAnswer : public QObject {
    Q_OBJECT

private slots:
    void sameAsDocument_data();
    void sameAsDocument();
};

// Each row pairs a raw answer text with whether readUploadAnswer must produce an answer (true) or
// return nothing (false).
void TestUploadAnswer::sameAsDocument_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("read"); // false: left to QJsonDocument

    // Typical server answers: creation with id and chunk size, a taken chunk, and the last chunk
    // carrying its entry with a non-ASCII path.
    QTest::newRow("created")
        << QByteArray(R"({"chunkSize":2097152,"done":false,"id":"6f1c0e2ab9d3","offset":0})")
        << true;
    QTest::newRow("chunk taken") << QByteArray(R"({"done":false,"offset":1048576})") << true;
    QTest::newRow("last chunk with its entry")
        << QByteArray(R"({"done":true,"entry":{"dir":false,"mime":"image/jpeg",)"
                      R"("mtime":"2024-05-01T09:30:00.000Z","name":"IMG_00001.jpg",)"
                      R"("path":"/Фото/IMG_00001.jpg","size":1024,"thumb":true},"offset":1024})")
        << true;
    // Escaped quotes inside the entry's texts are still read, as is the skipped flag.
    QTest::newRow("already there")
        << QByteArray(R"({"done":true,"entry":{"name":"a \"b\".txt","path":"/a \"b\".txt"},)"
                      R"("offset":3,"skipped":true})")
        << true;
    // Whitespace around every token, and unknown members holding null, numbers or booleans, are
    // read past.
    QTest::newRow("spaces and other members")
        << QByteArray(" \r\n{ \"x\" : null , \"id\" :\t\"a-b_c.d~e\", \"n\": -5, \"t\": true,"
                      " \"f\": false , \"offset\" : 17 }\n ")
        << true;
    // Known members of the wrong JSON type are still read; the test only demands that the result
    // matches fromJson on the same text.
    QTest::newRow("members of other types")
        << QByteArray(R"({"id":12,"offset":"5","chunkSize":true,"done":"true","skipped":1,)"
                      R"("entry":"x"})")
        << true;
    QTest::newRow("nulls")
        << QByteArray(R"({"id":null,"offset":null,"chunkSize":null,"done":null,"entry":null})")
        << true;
    // Negative integers are read; "negative offset" checks that both readers agree on what becomes
    // of them.
    QTest::newRow("negative offset") << QByteArray(R"({"offset":-1,"chunkSize":-7})") << true;
    QTest::newRow("empty object") << QByteArray("{}") << true;
    QTest::newRow("empty entry") << QByteArray(R"({"done":true,"entry":{}})") << true;

    // Left to QJsonDocument, whatever it makes of them.
    QTest::newRow("escape in the id") << QByteArray(R"({"id":"a\/b"})") << false;
    // Any escape, or a non-ASCII or invalid byte in a text, makes the reader decline.
    QTest::newRow("\\u escape") << QByteArray(R"({"id":"\u0041"})") << false;
    QTest::newRow("non-ASCII id") << QByteArray("{\"id\":\"\xD0\xAF\"}") << false;
    QTest::newRow("invalid UTF-8 in the entry")
        << QByteArray("{\"done\":true,\"entry\":{\"name\":\"\xC3\x28\"}}") << false;
    QTest::newRow("\\u escape in the entry")
        << QByteArray(R"({"done":true,"entry":{"name":"\u0041"}})") << false;
    // Any nesting beyond the entry object, and a list in place of it, is declined.
    QTest::newRow("nested in the entry")
        << QByteArray(R"({"done":true,"entry":{"meta":{"a":[1]}}})") << false;
    QTest::newRow("entry a list") << QByteArray(R"({"entry":[{"name":"a"}]})") << false;
    QTest::newRow("nested member") << QByteArray(R"({"extra":{"a":1},"offset":3})") << false;
    QTest::newRow("list member") << QByteArray(R"({"extra":[],"offset":3})") << false;
    // Only plain integers are read: fractions, exponents, 19 or more digits, a leading zero and
    // minus zero are all declined.
    QTest::newRow("fraction") << QByteArray(R"({"offset":1024.0})") << false;
    QTest::newRow("fraction cut") << QByteArray(R"({"offset":1024.7})") << false;
    QTest::newRow("exponent") << QByteArray(R"({"offset":1e3})") << false;
    QTest::newRow("19 digits") << QByteArray(R"({"offset":1234567890123456789})") << false;
    QTest::newRow("leading zero") << QByteArray(R"({"offset":017})") << false;
    QTest::newRow("minus zero") << QByteArray(R"({"offset":-0})") << false;
    // Repeated keys are declined, so which value wins stays with QJsonDocument.
    QTest::newRow("repeated offset") << QByteArray(R"({"offset":1,"offset":2})") << false;
    QTest::newRow("repeated done") << QByteArray(R"({"done":false,"done":true})") << false;
    // Anything that is not exactly one complete object is declined: a list, truncation, extra
    // text, bad syntax, a raw tab, a byte-order mark, no bytes or HTML.
    QTest::newRow("top level list") << QByteArray(R"([{"offset":1}])") << false;
    QTest::newRow("cut short") << QByteArray(R"({"done":true,"entry":{"name":"a")") << false;
    QTest::newRow("cut in a text") << QByteArray(R"({"id":"abc)") << false;
    QTest::newRow("cut in the entry's text") << QByteArray(R"({"entry":{"name":"a\")") << false;
    QTest::newRow("trailing text") << QByteArray(R"({"offset":1} x)") << false;
    QTest::newRow("two objects") << QByteArray(R"({"offset":1}{"offset":2})") << false;
    QTest::newRow("trailing comma") << QByteArray(R"({"offset":1,})") << false;
    QTest::newRow("missing colon") << QByteArray(R"({"offset" 1})") << false;
    QTest::newRow("bare word") << QByteArray(R"({"done":tru})") << false;
    QTest::newRow("control character") << QByteArray("{\"id\":\"a\tb\"}") << false;
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF{\"offset\":1}") << false;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("not JSON") << QByteArray("<html>502</html>") << false;
}

// Texts the reader declines end the row after the has_value check; only accepted ones are parsed
// again through QJsonDocument and fromJson and compared field by field.
void TestUploadAnswer::sameAsDocument() {
    QFETCH(QByteArray, json);
    QFETCH(bool, read);
    const std::optional<UploadAnswer> fast = readUploadAnswer(json);
    QCOMPARE(fast.has_value(), read);
    if (!fast) return;
    const UploadAnswer general = UploadAnswer::fromJson(QJsonDocument::fromJson(json).object());
    QVERIFY2(same(*fast, general),
             qPrintable(describe(*fast) + QStringLiteral("\n  vs ") + describe(general)));
}

QTEST_GUILESS_MAIN(TestUploadAnswer)
#include "test_uploadanswer.moc"
