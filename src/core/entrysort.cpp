#include "entrysort.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <algorithm>
#include <numeric>
#include <vector>

namespace {

enum class Key { Name, Date, Size };

Key keyOf(const QString &key) {
    if (key == QLatin1String("date")) return Key::Date;
    if (key == QLatin1String("size")) return Key::Size;
    return Key::Name;
}

qint64 epochLocalMs() {
    static const qint64 ms =
        QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::LocalTime).toMSecsSinceEpoch();
    return ms;
}

qint64 timeKey(const Entry &e) {
    return e.mtime.isValid() ? e.mtime.toMSecsSinceEpoch() : epochLocalMs();
}

// The sign of QString::compare(a.toLower(), b.toLower()) without building either. Names listed
// side by side share a prefix, and equal text lowers alike, so only what follows the first
// difference is lowered, one unit at a time. A surrogate or U+0130 (which lowers to two
// characters) from there on takes the long way.
int compareLowered(const QString &a, const QString &b) {
    const qsizetype n = std::min(a.size(), b.size());
    qsizetype k = 0;
    while (k < n && a[k] == b[k])
        ++k;
    const auto exact = [&] {
        return QString::compare(a.toLower(), b.toLower(), Qt::CaseSensitive);
    };
    if (k > 0 && a[k - 1].isSurrogate()) return exact();
    const auto lower = [](QChar c) -> int {
        const char16_t u = c.unicode();
        if (u < 0x80) return u >= u'A' && u <= u'Z' ? u + 32 : u;
        if (c.isSurrogate() || u == 0x130) return -1;
        return c.toLower().unicode();
    };
    for (qsizetype i = k;; ++i) {
        const bool endA = i == a.size();
        const bool endB = i == b.size();
        if (endA || endB) return endA == endB ? 0 : (endA ? -1 : 1);
        const int x = lower(a[i]);
        const int y = lower(b[i]);
        if (x < 0 || y < 0) return exact();
        if (x != y) return x < y ? -1 : 1;
    }
}

// The character at p in valid UTF-8, p moved past it.
char32_t nextOf(const char *&p) {
    const auto c = static_cast<unsigned char>(*p++);
    if (c < 0x80) return c;
    const auto tail = [&p] { return char32_t(static_cast<unsigned char>(*p++) & 0x3F); };
    if (c < 0xE0) return (char32_t(c & 0x1F) << 6) | tail();
    if (c < 0xF0) {
        const char32_t a = tail();
        return (char32_t(c & 0x0F) << 12) | (a << 6) | tail();
    }
    const char32_t a = tail();
    const char32_t b = tail();
    return (char32_t(c & 0x07) << 18) | (a << 12) | (b << 6) | tail();
}

// Where a character in UTF-16 comes among others: as its code unit, or for one beyond U+FFFF
// as its pair of surrogates (which sort before U+E000…U+FFFF).
quint32 utf16Rank(char32_t c) {
    if (c < 0x10000) return quint32(c) << 10;
    const char32_t v = c - 0x10000;
    return ((0xD800 + (v >> 10)) << 10) | (v & 0x3FF);
}

// compareLowered on names as UTF-8, in the order of their UTF-16 forms.
int compareLoweredUtf8(const EntryTable &table, qsizetype ia, qsizetype ib) {
    const auto exact = [&] {
        return QString::compare(table.name(ia).toLower(), table.name(ib).toLower(),
                                Qt::CaseSensitive);
    };
    if (table.keptWhole(ia) || table.keptWhole(ib)) return exact();
    const QByteArrayView a = table.nameUtf8(ia);
    const QByteArrayView b = table.nameUtf8(ib);
    const qsizetype n = std::min(a.size(), b.size());
    qsizetype k = 0;
    while (k < n && a[k] == b[k])
        ++k;
    // Back to the start of the character the difference falls in.
    const auto continuation = [](QByteArrayView t, qsizetype i) {
        return i < t.size() && (static_cast<unsigned char>(t[i]) & 0xC0) == 0x80;
    };
    while (k > 0 && (continuation(a, k) || continuation(b, k)))
        --k;
    const char *p = a.data() + k;
    const char *q = b.data() + k;
    const char *pEnd = a.data() + a.size();
    const char *qEnd = b.data() + b.size();
    const auto lower = [](char32_t c) -> qint64 {
        if (c < 0x80) return c >= U'A' && c <= U'Z' ? c + 32 : c;
        if (c == 0x130) return -1; // lowers to two characters
        return QChar::toLower(c);
    };
    for (;;) {
        const bool endA = p == pEnd;
        const bool endB = q == qEnd;
        if (endA || endB) return endA == endB ? 0 : (endA ? -1 : 1);
        const qint64 x = lower(nextOf(p));
        const qint64 y = lower(nextOf(q));
        if (x < 0 || y < 0) return exact();
        if (x != y) return utf16Rank(char32_t(x)) < utf16Rank(char32_t(y)) ? -1 : 1;
    }
}

} // namespace

QList<quint32> sortedOrder(const EntryTable &table, const QString &key) {
    const auto n = static_cast<size_t>(table.size());
    QList<quint32> order(static_cast<qsizetype>(n));
    std::iota(order.begin(), order.end(), quint32{0});
    const auto folderFirst = [&table](auto less) {
        return [&table, less](quint32 a, quint32 b) {
            const bool da = table.dir(a);
            const bool db = table.dir(b);
            if (da != db) return da;
            return less(a, b);
        };
    };
    const auto sortBy = [&](auto less) {
        // Servers mostly list in the order shown already: one pass tells.
        if (std::is_sorted(order.begin(), order.end(), folderFirst(less))) return;
        std::stable_sort(order.begin(), order.end(), folderFirst(less));
    };
    switch (keyOf(key)) {
    case Key::Date: {
        std::vector<qint64> ms(n);
        for (size_t i = 0; i < n; ++i)
            ms[i] = table.hasTime(qsizetype(i)) ? table.mtimeMs(qsizetype(i)) : epochLocalMs();
        sortBy([&ms](quint32 a, quint32 b) { return ms[a] > ms[b]; });
        break;
    }
    case Key::Size:
        sortBy([&table](quint32 a, quint32 b) { return table.fileSize(a) > table.fileSize(b); });
        break;
    case Key::Name:
        // Lowered as compared: keys made in advance would cost as much as the names.
        sortBy([&table](quint32 a, quint32 b) { return compareLoweredUtf8(table, a, b) < 0; });
        break;
    }
    return order;
}

QList<Entry> sortedEntries(const QList<Entry> &entries, const QString &key) {
    const auto n = static_cast<size_t>(entries.size());
    std::vector<size_t> order(n);
    std::iota(order.begin(), order.end(), size_t{0});
    // Keys are worked out once per entry: a folder of 100,000 must not lower-case or convert
    // times inside the comparison.
    std::vector<char> dirs(n);
    for (size_t i = 0; i < n; ++i)
        dirs[i] = entries[qsizetype(i)].dir ? 1 : 0;
    const auto folderFirst = [&dirs](auto less) {
        return [&dirs, less](size_t a, size_t b) {
            if (dirs[a] != dirs[b]) return dirs[a] > dirs[b];
            return less(a, b);
        };
    };
    // Servers mostly list in the order shown already: one pass tells, and the list is shared.
    const auto inOrder = [&](auto less) {
        return std::is_sorted(order.begin(), order.end(), folderFirst(less));
    };
    const auto sortBy = [&](auto less) {
        std::stable_sort(order.begin(), order.end(), folderFirst(less));
    };
    switch (keyOf(key)) {
    case Key::Date: {
        std::vector<qint64> ms(n);
        for (size_t i = 0; i < n; ++i)
            ms[i] = timeKey(entries[qsizetype(i)]);
        const auto newer = [&ms](size_t a, size_t b) { return ms[a] > ms[b]; };
        if (inOrder(newer)) return entries;
        sortBy(newer);
        break;
    }
    case Key::Size: {
        const auto larger = [&entries](size_t a, size_t b) {
            return entries[qsizetype(a)].size > entries[qsizetype(b)].size;
        };
        if (inOrder(larger)) return entries;
        sortBy(larger);
        break;
    }
    case Key::Name: {
        if (inOrder([&entries](size_t a, size_t b) {
                return compareLowered(entries[qsizetype(a)].name, entries[qsizetype(b)].name) < 0;
            }))
            return entries;
        std::vector<QString> names(n);
        for (size_t i = 0; i < n; ++i)
            names[i] = entries[qsizetype(i)].name.toLower();
        sortBy([&names](size_t a, size_t b) {
            return QString::compare(names[a], names[b], Qt::CaseSensitive) < 0;
        });
        break;
    }
    }
    QList<Entry> out;
    out.reserve(entries.size());
    for (size_t i : order)
        out.append(entries[qsizetype(i)]);
    return out;
}
