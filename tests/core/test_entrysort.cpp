// The name order against its definition: lower-cased names by UTF-16 code unit, folders first,
// equal keys kept in place, whether or not the list came in that order already; and the order
// of a table the same as that of the list it holds.
#include "entry.h"
#include "entrysort.h"
#include "entrytable.h"

#include <QDateTime>
#include <QTest>

#include <algorithm>
#include <limits>
#include <random>

using namespace Qt::StringLiterals;

namespace {

Entry named(const QString &name) {
    Entry e;
    e.name = name;
    e.path = QLatin1Char('/') + name;
    return e;
}

// The table's order for `key` names the entries of `expected`, the plain sort's answer.
void sortsLikeReference(const QList<Entry> &entries, const QList<Entry> &expected,
                        const QString &key) {
    const EntryTable table = EntryTable::fromEntries(entries);
    const QList<quint32> order = sortedOrder(table, key);
    QCOMPARE(order.size(), expected.size());
    for (qsizetype i = 0; i < order.size(); ++i)
        QCOMPARE(table.name(order[i]), expected[i].name);
}

} // namespace

class TestEntrySort : public QObject {
    Q_OBJECT

private slots:
    void everyPairByName();
    void tableInListOrder_data();
    void tableInListOrder();
    void manyLikeTheList_data();
    void manyLikeTheList();
};

void TestEntrySort::everyPairByName() {
    // Letters that lower to two characters or across planes, letters without a lower case,
    // surrogates alone, and shared prefixes.
    const QStringList names{
        u"İstanbul"_s, u"istanbul"_s, u"i\u0307stanbul"_s,
        u"Istanbul"_s, u"ǅ"_s,        u"ǆ"_s,
        u"Σ"_s,        u"ς"_s,        u"ß"_s,
        u"SS"_s,       u"Ω"_s,        u"ω"_s,
        u"K"_s,        u"k"_s,        u"𐐀"_s,
        u"𐐨"_s,        u"ｚ"_s,       u"Ｚ"_s,
        u"\xD800"_s,   u"a\xDC00"_s,  u"A\xD800"_s,
        u""_s,         u"a"_s,        u"A"_s,
        u"ab"_s,       u"Ё"_s,        u"ё"_s,
        u"е"_s,        u"Отчёт 10"_s, u"отчёт 9"_s,
        u"_"_s,        u" "_s,        u"İ"_s,
        u"i"_s,        u"Z"_s,
    };
    for (const QString &a : names) {
        for (const QString &b : names) {
            const QList<Entry> sorted = sortedEntries({named(a), named(b)}, u"name"_s);
            const bool swap = QString::compare(b.toLower(), a.toLower(), Qt::CaseSensitive) < 0;
            const QString first = swap ? b : a;
            QVERIFY2(sorted.first().name == first, qPrintable(QStringLiteral("%1 | %2").arg(a, b)));
            // The table compares its UTF-8 names (or, for a lone surrogate, the texts kept).
            const EntryTable table = EntryTable::fromEntries({named(a), named(b)});
            QVERIFY2(table.name(sortedOrder(table, u"name"_s).first()) == first,
                     qPrintable(QStringLiteral("table: %1 | %2").arg(a, b)));
        }
    }
    // A longer list, reversed: folders first, then keys that never go down; sorted again, it
    // stays as it is.
    QList<Entry> entries;
    for (const QString &name : names)
        entries.append(named(name));
    entries.append(named(u"Папка"_s));
    entries.last().dir = true;
    std::reverse(entries.begin(), entries.end());
    const QList<Entry> once = sortedEntries(entries, u"name"_s);
    QCOMPARE(once.first().name, u"Папка"_s);
    for (qsizetype i = 2; i < once.size(); ++i)
        QVERIFY(QString::compare(once[i - 1].name.toLower(), once[i].name.toLower()) <= 0);
    const QList<Entry> again = sortedEntries(once, u"name"_s);
    QCOMPARE(again.size(), once.size());
    for (qsizetype i = 0; i < once.size(); ++i)
        QCOMPARE(again[i].name, once[i].name);
}

void TestEntrySort::tableInListOrder_data() {
    QTest::addColumn<QString>("key");
    QTest::newRow("name") << u"name"_s;
    QTest::newRow("date") << u"date"_s;
    QTest::newRow("size") << u"size"_s;
}

void TestEntrySort::tableInListOrder() {
    QFETCH(QString, key);
    // Folders and files, equal sizes and times, no time at all, names alike but for case.
    const struct {
        const char16_t *name;
        bool dir;
        qint64 size;
        qint64 seconds; // -1: no time
    } rows[] = {
        {u"b.txt", false, 10, 1'700'000'000}, {u"A.txt", false, 10, 1'600'000'000},
        {u"Папка", true, 0, 1'650'000'000},   {u"a.TXT", false, 30, -1},
        {u"ёж.jpg", false, 20, 1'700'000'000}, {u"Ель", true, 0, -1},
        {u"𐐨.png", false, 10, 0},            {u"ｚ.png", false, 40, 1'600'000'000},
        {u"c", false, 0, 1'700'000'000},
    };
    QList<Entry> entries;
    for (const auto &row : rows) {
        Entry e = named(QString::fromUtf16(row.name));
        e.dir = row.dir;
        e.size = row.size;
        if (row.seconds >= 0) e.mtime = QDateTime::fromSecsSinceEpoch(row.seconds, Qt::UTC);
        entries.append(e);
    }
    for (int pass = 0; pass < 2; ++pass) {
        const QList<Entry> expected = sortedEntries(entries, key);
        sortsLikeReference(entries, expected, key);
        if (QTest::currentTestFailed()) return;
        // Again from the order found: already sorted, it stays.
        entries = expected;
    }
}

void TestEntrySort::manyLikeTheList_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<qint64>("spread"); // of sizes and of times in ms: narrow ties, wide packs badly
    QTest::newRow("date, few times") << u"date"_s << qint64(5);
    QTest::newRow("date, years") << u"date"_s << qint64(400'000'000'000);
    QTest::newRow("date, far apart") << u"date"_s << (qint64(1) << 61);
    QTest::newRow("size, few") << u"size"_s << qint64(3);
    QTest::newRow("size, terabytes") << u"size"_s << (qint64(1) << 41);
    QTest::newRow("size, huge") << u"size"_s << std::numeric_limits<qint64>::max();
    QTest::newRow("name") << u"name"_s << qint64(100);
}

void TestEntrySort::manyLikeTheList() {
    QFETCH(QString, key);
    QFETCH(qint64, spread);
    // Enough entries for every digit of the keys to differ somewhere, with folders, entries
    // without a time, ties and times before 1970.
    std::mt19937_64 rng(7);
    const auto pick = [&rng](qint64 lo, qint64 hi) {
        return std::uniform_int_distribution<qint64>(lo, hi)(rng);
    };
    QList<Entry> entries;
    for (int i = 0; i < 5000; ++i) {
        // Names of a few words alike but for case, long shared beginnings, letters beyond the
        // first plane and one that lowers to two.
        static const QStringList words{u"Отчёт"_s, u"отчёт"_s, u"ОТЧЁТЫ"_s, u"a"_s,  u"A"_s,
                                       u"ab"_s,    u"İ"_s,     u"𐐀"_s,     u"𐐨x"_s, u"ǅ"_s,
                                       u"_"_s,     u""_s};
        QString name;
        for (qint64 w = pick(1, 4); w > 0; --w)
            name += words[pick(0, words.size() - 1)] + (pick(0, 1) ? u" "_s : u""_s);
        Entry e = named(name);
        e.dir = pick(0, 9) == 0;
        e.size = pick(0, spread);
        if (pick(0, 19) != 0)
            e.mtime = QDateTime::fromMSecsSinceEpoch(pick(-spread / 2, spread / 2) + 1'700'000'000'000,
                                                     Qt::UTC);
        entries.append(e);
    }
    sortsLikeReference(entries, sortedEntries(entries, key), key);
}

QTEST_GUILESS_MAIN(TestEntrySort)
#include "test_entrysort.moc"
