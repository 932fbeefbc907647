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
    const auto sortBy = [&](auto &&less) {
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            if (dirs[a] != dirs[b]) return dirs[a] > dirs[b];
            return less(a, b);
        });
    };
    switch (keyOf(key)) {
    case Key::Date: {
        std::vector<qint64> ms(n);
        for (size_t i = 0; i < n; ++i)
            ms[i] = timeKey(entries[qsizetype(i)]);
        sortBy([&ms](size_t a, size_t b) { return ms[a] > ms[b]; });
        break;
    }
    case Key::Size:
        sortBy([&entries](size_t a, size_t b) {
            return entries[qsizetype(a)].size > entries[qsizetype(b)].size;
        });
        break;
    case Key::Name: {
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
