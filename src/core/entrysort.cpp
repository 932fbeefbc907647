#include "entrysort.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <algorithm>
#include <bit>
#include <limits>
#include <numeric>
#include <utility>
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

// Four lowered UTF-16 units of entry i's name from unit `from` on, the first highest, 0 past
// its end: names compare as these do, four units at a time.
quint64 chunkOf(const EntryTable &table, qsizetype i, qsizetype from) {
    quint64 chunk = 0;
    qsizetype at = 0;
    const auto put = [&](char16_t unit) {
        if (at >= from && at < from + 4) chunk |= quint64(unit) << (16 * (3 - (at - from)));
        ++at;
    };
    const auto fromText = [&] {
        const QString lowered = table.name(i).toLower();
        for (qsizetype k = from; k < std::min(lowered.size(), from + 4); ++k)
            chunk |= quint64(lowered[k].unicode()) << (16 * (3 - (k - from)));
        return chunk;
    };
    if (table.keptWhole(i)) return fromText();
    const QByteArrayView utf8 = table.nameUtf8(i);
    const char *p = utf8.data();
    const char *end = p + utf8.size();
    while (p != end && at < from + 4) {
        const char32_t c = nextOf(p);
        if (c < 0x80) {
            put(c >= U'A' && c <= U'Z' ? char16_t(c + 32) : char16_t(c));
            continue;
        }
        if (c == 0x130) { // lowers to two characters
            chunk = 0;
            return fromText();
        }
        const char32_t l = QChar::toLower(c);
        if (l < 0x10000) {
            put(char16_t(l));
        } else {
            put(QChar::highSurrogate(l));
            put(QChar::lowSurrogate(l));
        }
    }
    return chunk;
}

struct Chunked {
    quint64 chunk;
    quint32 index;
};

// Sorts by name a range in index order whose names agree on their first `from` units: by the
// next four units in one array read in line, then each run that agrees on those too by the
// four after, and so on. A run of names that end (or hold a NUL) in the same chunk is
// compared whole.
void sortByChunks(const EntryTable &table, Chunked *first, Chunked *last, qsizetype from) {
    for (Chunked *c = first; c != last; ++c)
        c->chunk = chunkOf(table, c->index, from);
    std::sort(first, last, [](const Chunked &a, const Chunked &b) {
        return a.chunk != b.chunk ? a.chunk < b.chunk : a.index < b.index;
    });
    for (Chunked *run = first; run != last;) {
        Chunked *end = run + 1;
        while (end != last && end->chunk == run->chunk)
            ++end;
        if (end - run > 1) {
            const quint64 c = run->chunk;
            const bool ends = !(c & 0xFFFF) || !(c & 0xFFFF'0000) || !(c & 0xFFFF'0000'0000) ||
                              !(c >> 48);
            if (ends)
                std::stable_sort(run, end, [&table](const Chunked &a, const Chunked &b) {
                    return compareLoweredUtf8(table, a.index, b.index) < 0;
                });
            else
                sortByChunks(table, run, end, from + 4);
        }
        run = end;
    }
}

// The indices in ascending (folder-last flag, rank) order, equal ranks in index order;
// keyOf(i) gives entry i's flag and rank. A whole key (flag, rank less the smallest, index)
// mostly fits in 64 bits (ten years of times in ms take 39, sizes up to a TiB 40): then the
// keys are sorted by their digits that differ, in a few passes over memory read in line, with
// no comparison reaching back into the table and no more memory than two arrays of keys.
template <typename KeyOf> QList<quint32> orderByRank(size_t n, KeyOf keyOf) {
    QList<quint32> order(static_cast<qsizetype>(n));
    if (n == 0) return order;
    quint64 low = std::numeric_limits<quint64>::max();
    quint64 high = 0;
    for (size_t i = 0; i < n; ++i) {
        const quint64 rank = keyOf(i).second;
        low = std::min(low, rank);
        high = std::max(high, rank);
    }
    const int rankBits = std::bit_width(high - low);
    const int indexBits = std::bit_width(quint64(n - 1));
    if (1 + rankBits + indexBits > 64) {
        // Keys spread too wide to pack: compared, still without the table.
        std::vector<std::pair<bool, quint64>> keys(n);
        for (size_t i = 0; i < n; ++i)
            keys[i] = keyOf(i);
        std::iota(order.begin(), order.end(), quint32{0});
        std::stable_sort(order.begin(), order.end(),
                         [&keys](quint32 a, quint32 b) { return keys[a] < keys[b]; });
        return order;
    }
    std::vector<quint64> keys(n);
    for (size_t i = 0; i < n; ++i) {
        const auto [last, rank] = keyOf(i);
        keys[i] = (quint64(last ? 1 : 0) << (rankBits + indexBits)) |
                  ((rank - low) << indexBits) | i;
    }
    // Least significant digit first; a digit every key shares is skipped (the index's and
    // the flag's top bits, a narrow range of times). Keys are distinct, so the order is total.
    constexpr int kDigit = 11;
    constexpr size_t kBuckets = size_t(1) << kDigit;
    std::vector<quint64> other(n);
    std::vector<size_t> count(kBuckets);
    const int bits = 1 + rankBits + indexBits;
    for (int shift = 0; shift < bits; shift += kDigit) {
        std::fill(count.begin(), count.end(), 0);
        for (const quint64 k : keys)
            ++count[(k >> shift) & (kBuckets - 1)];
        if (std::find(count.begin(), count.end(), n) != count.end()) continue;
        size_t at = 0;
        for (size_t &c : count)
            at += std::exchange(c, at);
        for (const quint64 k : keys)
            other[count[(k >> shift) & (kBuckets - 1)]++] = k;
        keys.swap(other);
    }
    const quint64 indexMask = (quint64(1) << indexBits) - 1;
    for (size_t i = 0; i < n; ++i)
        order[qsizetype(i)] = quint32(keys[i] & indexMask);
    return order;
}

// A signed value as an unsigned one of the same order.
quint64 ascending(qint64 v) {
    return quint64(v) ^ (quint64(1) << 63);
}

} // namespace

QList<quint32> sortedOrder(const EntryTable &table, const QString &key) {
    const auto n = static_cast<size_t>(table.size());
    const Key by = keyOf(key);
    if (by != Key::Name) {
        // Newer or larger first: the rank is the value turned over.
        return orderByRank(n, [&table, by](size_t i) {
            const auto at = qsizetype(i);
            const qint64 v = by == Key::Size     ? table.fileSize(at)
                             : table.hasTime(at) ? table.mtimeMs(at)
                                                 : epochLocalMs();
            return std::pair<bool, quint64>(!table.dir(at), ~ascending(v));
        });
    }
    QList<quint32> order(static_cast<qsizetype>(n));
    std::iota(order.begin(), order.end(), quint32{0});
    const auto folderFirst = [&table](quint32 a, quint32 b) {
        const bool da = table.dir(a);
        const bool db = table.dir(b);
        if (da != db) return da;
        return compareLoweredUtf8(table, a, b) < 0;
    };
    // Servers mostly list in the order shown already: one pass tells.
    if (std::is_sorted(order.begin(), order.end(), folderFirst)) return order;
    std::vector<Chunked> chunked(n);
    for (size_t i = 0; i < n; ++i)
        chunked[i] = {0, quint32(i)};
    const auto files = std::stable_partition(chunked.begin(), chunked.end(),
                                             [&table](const Chunked &c) { return table.dir(c.index); });
    sortByChunks(table, chunked.data(), chunked.data() + (files - chunked.begin()), 0);
    sortByChunks(table, chunked.data() + (files - chunked.begin()), chunked.data() + n, 0);
    for (size_t i = 0; i < n; ++i)
        order[qsizetype(i)] = chunked[i].index;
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
