// What a 10,000-entry folder listing costs the client: the bare JSON parse, the parse plus
// the decoding into entries, and both plus the folder page's name order.

#include "entry.h"
#include "json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>

#include <time.h>

namespace {

constexpr int kEntries = 10000;

// One kind of file in the listing: the extension added to the name, the MIME type, the thumb flag,
// and the range its size is drawn from, both ends included, in bytes.
struct Kind {
    const char *extension;
    const char *mime;
    bool thumb;
    qint64 minSize;
    qint64 maxSize;
};

// Each non-folder entry draws one of these uniformly. The sizes need qint64 because the mp4 and
// zip ranges go past what a 32-bit integer holds.
const Kind kKinds[] = {
    {"jpg", "image/jpeg", true, 800'000, 9'000'000},
    {"png", "image/png", true, 40'000, 4'000'000},
    {"heic", "image/heic", true, 900'000, 5'000'000},
    {"mp4", "video/mp4", true, 5'000'000, 4'000'000'000},
    {"pdf", "application/pdf", false, 30'000, 30'000'000},
    {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document", false,
     10'000, 3'000'000},
    {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", false, 8'000,
     2'000'000},
    {"txt", "text/plain", false, 10, 200'000},
    {"zip", "application/zip", false, 100'000, 2'000'000'000},
    {"mp3", "audio/mpeg", false, 2'000'000, 15'000'000},
};

// The words mix Cyrillic and Latin, with upper and lower case. This means the case-insensitive
// name order in sortByName works on more than ASCII.
const char *const kWords[] = {
    "Отчёт",   "договор", "Фото",   "семья",  "отпуск", "Сочи",   "квартальный", "План",
    "бюджет",  "Ёлка",    "дача",   "Notes",  "draft",  "final",  "Scan",        "презентация",
    "Смета",   "ремонт",  "Мама",   "Париж",  "backup", "школа",  "Выписка",     "банк",
    "Рецепты", "Zoom",    "запись", "Москва", "IMG",    "проект", "итог",        "счёт",
};

const char *const kFolders[] = {"/Документы", "/Фото/2023", "/Фото/2024/Отпуск", "/Работа/Проекты",
                                "/Музыка",    "/Видео",     "/Разное/Старое"};

// A realistic folder listing, the same on every run.
QByteArray makeListing() {
    // A fixed seed gives the same listing on every run, so figures from different runs compare.
    // Every pick below draws from this one generator. Adding, removing or reordering a pick
    // therefore changes every later entry.
    std::mt19937_64 rng(20240501);
    // uniform_int_distribution includes both ends. For example, pick(0, 9) == 0 holds about one
    // time in ten, so about 1,000 of the 10,000 entries are folders.
    auto pick = [&rng](qint64 lo, qint64 hi) {
        return std::uniform_int_distribution<qint64>(lo, hi)(rng);
    };
    // The times are spread uniformly over 2019 to 2024 in UTC. They are written with milliseconds
    // and a trailing Z, the form jsonDate reads in BM_DatesOnly.
    const qint64 from = QDateTime(QDate(2019, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    const qint64 to = QDateTime(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();

    QJsonArray entries;
    for (int i = 0; i < kEntries; ++i) {
        QStringList words;
        const int count = int(pick(1, 4));
        for (int w = 0; w < count; ++w)
            words << QString::fromUtf8(kWords[pick(0, std::size(kWords) - 1)]);
        // Between one and four words are joined by a space or an underscore, then the index is
        // appended, so no two names are equal. For example, "План" and "бюджет" joined by an
        // underscore at i = 7 give "План_бюджет 7".
        QString name = words.join(pick(0, 1) ? u' ' : u'_') + QStringLiteral(" %1").arg(i);
        const bool dir = pick(0, 9) == 0;
        const QString folder = QString::fromUtf8(kFolders[pick(0, std::size(kFolders) - 1)]);
        const QString mtime = QDateTime::fromMSecsSinceEpoch(pick(from, to), Qt::UTC)
                                  .toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
        QJsonObject entry;
        // Folders carry the same seven keys as files, with size 0, an empty MIME type and thumb
        // false. This way every entry has the same shape for entriesOf.
        if (dir) {
            entry.insert(QStringLiteral("name"), name);
            entry.insert(QStringLiteral("path"), folder + u'/' + name);
            entry.insert(QStringLiteral("dir"), true);
            entry.insert(QStringLiteral("size"), 0);
            entry.insert(QStringLiteral("mtime"), mtime);
            entry.insert(QStringLiteral("mime"), QString());
            entry.insert(QStringLiteral("thumb"), false);
        } else {
            const Kind &kind = kKinds[pick(0, std::size(kKinds) - 1)];
            name += u'.' + QString::fromLatin1(kind.extension);
            entry.insert(QStringLiteral("name"), name);
            entry.insert(QStringLiteral("path"), folder + u'/' + name);
            entry.insert(QStringLiteral("dir"), false);
            entry.insert(QStringLiteral("size"), pick(kind.minSize, kind.maxSize));
            entry.insert(QStringLiteral("mtime"), mtime);
            entry.insert(QStringLiteral("mime"), QString::fromLatin1(kind.mime));
            entry.insert(QStringLiteral("thumb"), kind.thumb);
        }
        entries.append(entry);
    }
    // The entries go in an object under "entries", in compact form with no whitespace, which is
    // the byte count the benchmarks report.
    return QJsonDocument(QJsonObject{{QStringLiteral("entries"), entries}})
        .toJson(QJsonDocument::Compact);
}

// The listing is built on the first call and kept as a function-local static. main calls this
// before any benchmark runs, so no benchmark times the building.
const QByteArray &listing() {
    static const QByteArray bytes = makeListing();
    return bytes;
}

QJsonObject parse(const QByteArray &bytes) {
    return QJsonDocument::fromJson(bytes).object();
}

// The decode cost includes the parse, so BM_ParseDecode measures both together and is never the
// decoding alone.
QList<Entry> decode(const QByteArray &bytes) {
    return entriesOf(parse(bytes));
}

// The folder page's name order: folders first, then names ignoring case.
void sortByName(QList<Entry> &entries) {
    // When exactly one side is a folder, the result is a.dir, so a folder sorts before any file
    // whatever the names. stable_sort keeps names that compare equal ignoring case in their
    // listing order.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        if (a.dir != b.dir) return a.dir;
        return QString::compare(a.name, b.name, Qt::CaseInsensitive) < 0;
    });
}

QList<Entry> decodeSorted(const QByteArray &bytes) {
    QList<Entry> entries = decode(bytes);
    sortByName(entries);
    return entries;
}

void BM_Parse(benchmark::State &state) {
    const QByteArray &bytes = listing();
    for (auto _ : state) {
        QJsonObject answer = parse(bytes);
        benchmark::DoNotOptimize(answer);
    }
    // Reporting the JSON bytes per iteration makes the output show throughput in bytes per second
    // beside the time.
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

void BM_ParseDecode(benchmark::State &state) {
    const QByteArray &bytes = listing();
    for (auto _ : state) {
        QList<Entry> entries = decode(bytes);
        // If entriesOf returns other than one entry per listed item, the run is marked as an error
        // and no valid time is reported.
        if (entries.size() != kEntries) state.SkipWithError("wrong number of entries");
        benchmark::DoNotOptimize(entries);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

void BM_ParseDecodeSort(benchmark::State &state) {
    const QByteArray &bytes = listing();
    for (auto _ : state) {
        QList<Entry> entries = decodeSorted(bytes);
        benchmark::DoNotOptimize(entries);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

// The date reader alone over the listing's 10,000 times: its share of the decoding.
void BM_DatesOnly(benchmark::State &state) {
    // The mtime values are pulled out once, before the timed loop. Only jsonDate on each value is
    // measured, with no parsing or object lookups.
    const QJsonArray array = parse(listing()).value(QStringLiteral("entries")).toArray();
    QList<QJsonValue> times;
    for (const QJsonValue &item : array)
        times.append(item.toObject().value(QStringLiteral("mtime")));
    for (auto _ : state) {
        for (const QJsonValue &time : times) {
            QDateTime date = jsonDate(time);
            benchmark::DoNotOptimize(date);
        }
    }
}

BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseDecodeSort)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DatesOnly)->Unit(benchmark::kMillisecond);

// The process's CPU time in milliseconds covers all its threads, user and kernel time both.
double cpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Fastest of a few runs in milliseconds of CPU time, kernel time included: the machine may
// be shared, and wall time would count the other programs too.
double fastest(const std::function<void()> &work) {
    // The first run always replaces the starting value. After 15 runs the least CPU time is kept,
    // which leaves out runs slowed by other work.
    double best = 1e300;
    for (int i = 0; i < 15; ++i) {
        const double start = cpuMs();
        work();
        best = std::min(best, cpuMs() - start);
    }
    return best;
}

void printRatios() {
    const QByteArray &bytes = listing();
    // The ratios b/a and c/a printed below show what decoding, and then sorting, add on top of the
    // bare parse.
    const double a = fastest([&] { benchmark::DoNotOptimize(parse(bytes)); });
    const double b = fastest([&] { benchmark::DoNotOptimize(decode(bytes)); });
    const double c = fastest([&] { benchmark::DoNotOptimize(decodeSorted(bytes)); });
    // With TZ unset, glibc looks at /etc/localtime again for every local-time conversion.
    const QByteArray tz = qgetenv("TZ");
    // qgetenv returns a null array when TZ is unset. That case is told apart from TZ set to an
    // empty string.
    std::printf("\n%d entries, %lld bytes of JSON, TZ %s (CPU time, fastest of 15 runs)\n",
                kEntries, static_cast<long long>(bytes.size()),
                tz.isNull() ? "unset" : tz.constData());
    std::printf("  (a) parse                 %8.2f ms\n", a);
    std::printf("  (b) parse + entriesOf     %8.2f ms   (b)/(a) = %.2f\n", b, b / a);
    std::printf("  (c) (b) + folders first,  %8.2f ms   (c)/(a) = %.2f\n", c, c / a);
    std::printf("      name order ignoring case (QString::compare, Qt::CaseInsensitive)\n");
}

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    // Flags the benchmark library does not know end the program with exit code 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    listing(); // built once, outside every measurement
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The ratios are printed after the library's table, so they follow it in the output.
    printRatios();
    return 0;
}
