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

} // namespace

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
