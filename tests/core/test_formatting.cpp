/*
 * Table-driven Qt tests fix the user-visible text of the formatting helpers: byte sizes, zero
 * padding, Russian plural forms, durations, relative and full dates, file kinds chosen from name
 * and MIME type, path splitting, initials and the device label. Each check pairs a _data slot,
 * which adds named rows, with a slot that fetches the row and compares one call's result through
 * QTEST. The date rows rely on main setting TZ before QCoreApplication is created, so local time
 * is a fixed UTC+05:00 for the whole run.
 */
#include "entry.h"
#include "filekind.h"
#include "formatting.h"
#include "paths.h"

#include <QCoreApplication>
#include <QSysInfo>
#include <QTest>

#include <limits>

// QTest runs each _data slot before the slot of the same name, and that slot then runs once for
// each row added.
class TestFormatting : public QObject {
    Q_OBJECT

private slots:
    void size_data();
    void size();
    void padding_data();
    void padding();
    void pluralForms_data();
    void pluralForms();
    void duration_data();
    void duration();
    void shortDate_data();
    void shortDate();
    void fullDate_data();
    void fullDate();
    void kinds_data();
    void kinds();
    void kindConstants_data();
    void kindConstants();
    void kindOfEntry();
    void join_data();
    void join();
    void parent_data();
    void parent();
    void base_data();
    void base();
    void initial_data();
    void initial();
    void device_data();
    void device();
    void deviceOfThisHost();
};

// Values below 1024 stay in bytes, and so do all negatives whatever their size. Larger values are
// divided by 1024 once per unit, up to terabytes, and shown with at most two decimals, a decimal
// comma, and trailing zeros dropped.
void TestFormatting::size_data() {
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");

    QTest::newRow("zero") << 0LL << "0 Б";
    QTest::newRow("bytes") << 1023LL << "1023 Б";
    QTest::newRow("negative") << -5LL << "-5 Б";
    QTest::newRow("negative large stays bytes") << -1048576LL << "-1048576 Б";
    QTest::newRow("1 KB") << 1024LL << "1 КБ";
    QTest::newRow("1,5 KB") << 1536LL << "1,5 КБ";
    // 1260 / 1024 = 1.2305, shown with two decimals as 1,23.
    QTest::newRow("two decimals") << 1260LL << "1,23 КБ";
    QTest::newRow("10,5 KB") << 10752LL << "10,5 КБ";
    // 1048575 / 1024 = 1023.999, which rounds to 1024 and stays in kilobytes instead of moving up
    // to 1 MB.
    QTest::newRow("rounds to 1024") << 1048575LL << "1024 КБ";
    QTest::newRow("1,5 MB") << 1572864LL << "1,5 МБ";
    QTest::newRow("exactly 2 MB") << 2097152LL << "2 МБ";
    QTest::newRow("100 MB") << 104857600LL << "100 МБ";
    QTest::newRow("1,2 GB") << 1288490189LL << "1,2 ГБ";
    QTest::newRow("1 TB") << 1099511627776LL << "1 ТБ";
    QTest::newRow("grows in TB") << 1125899906842624LL << "1024 ТБ";
    // Terabytes are the last unit, so the largest qint64, 2^63 / 2^40 = 2^23 = 8388608 TB, keeps
    // growing in TB instead of switching to a higher unit.
    QTest::newRow("qint64 max") << std::numeric_limits<qint64>::max() << "8388608 ТБ";
}

void TestFormatting::size() {
    QFETCH(qint64, bytes);
    QTEST(fmtSize(bytes), "text");
}

// two pads to at least two digits and never truncates, so a four-digit year passes through
// unchanged.
void TestFormatting::padding_data() {
    QTest::addColumn<qint64>("n");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0LL << "00";
    QTest::newRow("7") << 7LL << "07";
    QTest::newRow("12") << 12LL << "12";
    QTest::newRow("2024") << 2024LL << "2024";
}

void TestFormatting::padding() {
    QFETCH(qint64, n);
    QTEST(two(n), "text");
}

// The form is chosen by the last two digits. A number ending in 1 but not 11 takes the first form.
// One ending in 2 to 4 but not 12 to 14 takes the second. Everything else, including 0, the teens
// and 111, takes the third. The sign does not matter, so -1 behaves like 1.
void TestFormatting::pluralForms_data() {
    QTest::addColumn<qint64>("n");
    QTest::addColumn<QString>("form");

    // addRow with "%lld" names each row after its own value, so a failure report shows which
    // number failed.
    for (qint64 n : {1, 21, 101, -1})
        QTest::addRow("%lld", n) << n << "файл";
    for (qint64 n : {2, 3, 4, 22, 1002})
        QTest::addRow("%lld", n) << n << "файла";
    for (qint64 n : {0, 5, 11, 12, 14, 19, 111, 25, 1000})
        QTest::addRow("%lld", n) << n << "файлов";
    // The smallest qint64 has no positive counterpart in the type, so it cannot simply be negated.
    // Its magnitude ends in 08 and so takes the third form.
    QTest::newRow("qint64 min") << std::numeric_limits<qint64>::min() << "файлов"; // ...808
}

void TestFormatting::pluralForms() {
    QFETCH(qint64, n);
    QTEST(plural(n, QStringLiteral("файл"), QStringLiteral("файла"), QStringLiteral("файлов")),
          "form");
}

// Only the two largest units are shown and seconds are never shown: under an hour only minutes,
// under a day hours and minutes, then days and hours. For example 90061 s = 1 day + 1 h + 1 min +
// 1 s shows "1 день 1 ч", dropping the minute. The day word follows the same plural rule as
// pluralForms, so 11 takes дней and 21 takes день.
void TestFormatting::duration_data() {
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");

    QTest::newRow("0") << 0LL << "0 мин";
    QTest::newRow("59") << 59LL << "0 мин";
    QTest::newRow("61") << 61LL << "1 мин";
    QTest::newRow("one hour") << 3600LL << "1 ч 0 мин";
    QTest::newRow("3 h 5 min") << 11100LL << "3 ч 5 мин";
    QTest::newRow("one day") << 86400LL << "1 день 0 ч";
    QTest::newRow("1 day 1 h 1 min") << 90061LL << "1 день 1 ч";
    QTest::newRow("2 days") << 2 * 86400LL << "2 дня 0 ч";
    QTest::newRow("5 days 3 h") << 5 * 86400LL + 3 * 3600 << "5 дней 3 ч";
    QTest::newRow("11 days") << 11 * 86400LL << "11 дней 0 ч";
    QTest::newRow("21 days") << 21 * 86400LL << "21 день 0 ч";
    QTest::newRow("22 days") << 22 * 86400LL << "22 дня 0 ч";
}

void TestFormatting::duration() {
    QFETCH(qint64, seconds);
    QTEST(fmtDuration(seconds), "text");
}

// The tests run with local time fixed at UTC+05:00 (see main); "now" is 10 May 2024, 15:00 local.
static QDateTime localAt(int y, int mo, int d, int h = 12, int mi = 0) {
    // Builds a wall-clock time in the process zone, so with TZ fixed the same instant is five
    // hours earlier in UTC. Hour and minute default to noon, well away from any day boundary.
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::LocalTime);
}

// Relative to a reference now of 15:00 local, only today and yesterday get a word plus HH:mm.
// Every other day, including tomorrow, falls back to dd.MM.yyyy, and an invalid time gives an
// empty string.
void TestFormatting::shortDate_data() {
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QString>("text");

    QTest::newRow("none") << QDateTime() << "";
    QTest::newRow("today") << localAt(2024, 5, 10, 8, 5) << "сегодня, 08:05";
    QTest::newRow("later today") << localAt(2024, 5, 10, 23, 59) << "сегодня, 23:59";
    // 20:00 UTC on the previous day is 01:00 local at +05:00, so this row counts as today. It
    // shows that the day is judged by the local date, not the UTC date.
    QTest::newRow("today from UTC")
        << QDateTime(QDate(2024, 5, 9), QTime(20, 0), Qt::UTC) << "сегодня, 01:00";
    QTest::newRow("yesterday") << localAt(2024, 5, 9, 0, 0) << "вчера, 00:00";
    QTest::newRow("tomorrow") << localAt(2024, 5, 11, 9, 0) << "11.05.2024";
    QTest::newRow("two days ago") << localAt(2024, 5, 8, 9, 0) << "08.05.2024";
    QTest::newRow("same day last year") << localAt(2023, 5, 10) << "10.05.2023";
    // The year is not padded, so year 987 prints as three digits.
    QTest::newRow("year not padded") << localAt(987, 2, 3) << "03.02.987";
}

void TestFormatting::shortDate() {
    QFETCH(QDateTime, time);
    // now is passed in rather than read from the clock, so every run gives the same answer.
    QTEST(fmtShortDate(time, localAt(2024, 5, 10, 15, 0)), "text");
}

// Full dates are converted to local time before formatting. 22:30 UTC plus five hours crosses
// midnight into the next day and year, giving 03:30.
void TestFormatting::fullDate_data() {
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QString>("text");

    QTest::newRow("none") << QDateTime() << "";
    QTest::newRow("local") << localAt(2024, 5, 1, 9, 5) << "01.05.2024 09:05";
    QTest::newRow("UTC converted")
        << QDateTime(QDate(2023, 12, 31), QTime(22, 30), Qt::UTC) << "01.01.2024 03:30";
    QTest::newRow("year not padded") << localAt(987, 2, 3, 0, 0) << "03.02.987 00:00";
}

void TestFormatting::fullDate() {
    QFETCH(QDateTime, time);
    QTEST(fmtDate(time), "text");
}

// These rows fix the precedence between MIME type and extension. An image, video or audio MIME
// type wins over the extension. A text MIME type loses to a known extension but applies when the
// name has none. MIME prefixes are matched case-sensitively, so Image/png counts for nothing.
void TestFormatting::kinds_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mime");
    QTest::addColumn<QString>("key");

    QTest::newRow("upper-case extension") << "photo.JPG"
                                          << ""
                                          << "image";
    QTest::newRow("pdf") << "отчёт.Pdf"
                         << ""
                         << "pdf";
    QTest::newRow("doc") << "a.docx"
                         << ""
                         << "doc";
    QTest::newRow("xls beats text mime") << "a.csv"
                                         << "text/csv"
                                         << "xls";
    QTest::newRow("ppt") << "slides.odp"
                         << ""
                         << "ppt";
    // Only the text after the last dot is used, so backup.tar.gz is judged by gz alone.
    QTest::newRow("last extension counts") << "backup.tar.gz"
                                           << ""
                                           << "zip";
    QTest::newRow("audio") << "song.opus"
                           << ""
                           << "audio";
    QTest::newRow("video") << "clip.MKV"
                           << ""
                           << "video";
    QTest::newRow("text") << "notes.yaml"
                          << ""
                          << "text";
    QTest::newRow("apk") << "app.apk"
                         << ""
                         << "apk";
    QTest::newRow("image mime wins") << "clip.mp4"
                                     << "image/jpeg"
                                     << "image";
    QTest::newRow("video mime wins") << "a.pdf"
                                     << "video/mp4"
                                     << "video";
    QTest::newRow("audio mime wins") << "a.zip"
                                     << "audio/mpeg"
                                     << "audio";
    QTest::newRow("text mime without extension") << "README"
                                                 << "text/plain"
                                                 << "text";
    QTest::newRow("text mime loses to extension") << "a.pdf"
                                                  << "text/plain"
                                                  << "pdf";
    QTest::newRow("leading dot only") << ".bashrc"
                                      << ""
                                      << "other";
    // A dot at the start marks a hidden name, not an extension, so ".pdf" is not a PDF. A dot at
    // the very end likewise leaves no extension.
    QTest::newRow("leading dot looks like kind") << ".pdf"
                                                 << ""
                                                 << "other";
    QTest::newRow("trailing dot") << "file."
                                  << ""
                                  << "other";
    QTest::newRow("unknown") << "data.bin"
                             << "application/octet-stream"
                             << "other";
    QTest::newRow("mime case-sensitive") << "data"
                                         << "Image/png"
                                         << "other";
    QTest::newRow("empty") << ""
                           << ""
                           << "other";
}

void TestFormatting::kinds() {
    QFETCH(QString, name);
    QFETCH(QString, mime);
    QTEST(kindByName(name, mime).key, "key");
}

// Each kind carries an icon name, a colour value and a Russian label. The rows fix all three, so
// any change to a kind's constants shows up here.
void TestFormatting::kindConstants_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<quint32>("color");
    QTest::addColumn<QString>("label");

    QTest::newRow("pdf") << "a.pdf"
                         << "pdf" << 0xFFE5484Du << "PDF";
    QTest::newRow("doc") << "a.doc"
                         << "doc" << 0xFF3B6FE0u << "Документ";
    QTest::newRow("xls") << "a.xls"
                         << "table" << 0xFF1F9D63u << "Таблица";
    QTest::newRow("ppt") << "a.ppt"
                         << "slideshow" << 0xFFE8762Bu << "Презентация";
    QTest::newRow("zip") << "a.zip"
                         << "archive" << 0xFF8C6A4Fu << "Архив";
    QTest::newRow("audio") << "a.mp3"
                           << "audio" << 0xFF9B51E0u << "Аудио";
    QTest::newRow("video") << "a.mp4"
                           << "movie" << 0xFF4A5390u << "Видео";
    QTest::newRow("image") << "a.png"
                           << "image" << 0xFF0E9F9Eu << "Изображение";
    QTest::newRow("text") << "a.txt"
                          << "text" << 0xFF5A6285u << "Текст";
    QTest::newRow("apk") << "a.apk"
                         << "android" << 0xFF2FA84Fu << "Приложение";
    QTest::newRow("other") << "a"
                           << "file" << 0xFF8A91B0u << "Файл";
}

void TestFormatting::kindConstants() {
    QFETCH(QString, name);
    // With no MIME argument the kind comes from the extension alone. The result is bound by
    // reference and read directly.
    const FileKind &kind = kindByName(name);
    QTEST(kind.icon, "icon");
    QTEST(kind.color, "color");
    QTEST(kind.label, "label");
}

// kindOf is compared by address with the FileKinds constants, so it must hand back those shared
// objects themselves. Clearing the MIME type switches the same entry from image to video, because
// an image MIME type outranks the .mp4 extension.
void TestFormatting::kindOfEntry() {
    Entry e;
    e.name = QStringLiteral("clip.mp4");
    e.mime = QStringLiteral("image/gif");
    QCOMPARE(&kindOf(e), &FileKinds::image);
    e.mime.clear();
    QCOMPARE(&kindOf(e), &FileKinds::video);
}

// joinPath puts exactly one slash between the parts and does no cleanup. A dir ending in a slash
// therefore gives a double slash, and both the root and an empty dir give a single leading slash.
void TestFormatting::join_data() {
    QTest::addColumn<QString>("dir");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("path");
    QTest::newRow("root") << "/"
                          << "Фото"
                          << "/Фото";
    QTest::newRow("nested") << "/a"
                            << "b"
                            << "/a/b";
    QTest::newRow("no normalization") << "/a/"
                                      << "b"
                                      << "/a//b";
    QTest::newRow("empty dir") << ""
                               << "b"
                               << "/b";
}

void TestFormatting::join() {
    QFETCH(QString, dir);
    QFETCH(QString, name);
    QTEST(joinPath(dir, name), "path");
}

// parentOf cuts at the last slash. When nothing is left before it, or there is no slash at all,
// the answer is the root. A trailing slash counts as the last one, so "/a/b/" has parent "/a/b".
// Relative paths stay relative.
void TestFormatting::parent_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("parent");
    QTest::newRow("root") << "/"
                          << "/";
    QTest::newRow("empty") << ""
                           << "/";
    QTest::newRow("nested") << "/a/b"
                            << "/a";
    QTest::newRow("top level") << "/a"
                               << "/";
    QTest::newRow("relative") << "a/b"
                              << "a";
    QTest::newRow("no slash") << "a"
                              << "/";
    QTest::newRow("trailing slash") << "/a/b/"
                                    << "/a/b";
}

void TestFormatting::parent() {
    QFETCH(QString, path);
    QTEST(parentOf(path), "parent");
}

// baseName takes what follows the last slash, so a trailing slash gives an empty name. folderTitle
// agrees with baseName except for the root, which gets the title "Мой диск".
void TestFormatting::base_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("title");
    QTest::newRow("root") << "/"
                          << ""
                          << "Мой диск";
    QTest::newRow("nested") << "/Документы/Отчёты"
                            << "Отчёты"
                            << "Отчёты";
    QTest::newRow("no slash") << "file.txt"
                              << "file.txt"
                              << "file.txt";
    QTest::newRow("trailing slash") << "/a/"
                                    << ""
                                    << "";
    QTest::newRow("empty") << ""
                           << ""
                           << "";
}

void TestFormatting::base() {
    QFETCH(QString, path);
    QTEST(baseName(path), "base");
    QTEST(folderTitle(path), "title");
}

// initialOf skips leading whitespace, takes the first whole grapheme cluster and upper-cases it,
// and returns "?" when nothing is left. Combining accents, skin-tone modifiers and
// zero-width-joiner sequences stay attached to their base.
void TestFormatting::initial_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("initial");
    QTest::newRow("empty") << ""
                           << "?";
    QTest::newRow("blank") << " \t "
                           << "?";
    QTest::newRow("latin") << "bob"
                           << "B";
    QTest::newRow("cyrillic lower-case, padded") << "  анна"
                                                 << "А";
    QTest::newRow("combining mark stays whole")
        << QStringLiteral("e\u0301lise") << QStringLiteral("E\u0301");
    QTest::newRow("emoji with skin tone")
        << QStringLiteral("👍🏽 ok") << QStringLiteral("👍🏽");
    QTest::newRow("emoji sequence") << QStringLiteral("👩\u200D💻 dev") << QStringLiteral("👩\u200D💻");
    // Qt 6.4's finder breaks inside the pair when an Indic letter follows.
    QTest::newRow("emoji before a Devanagari letter")
        << QStringLiteral("😀क") << QStringLiteral("😀");
    // A combining sign straight after the first character stays with it, while the next letter
    // starts a new cluster and is left out.
    QTest::newRow("mathematical letter before a Tamil conjunct")
        << QStringLiteral("𝐀\u0BCD\u0B95") << QStringLiteral("𝐀\u0BCD");
    QTest::newRow("emoji before a vowel sign")
        << QStringLiteral("👍\u093Fx") << QStringLiteral("👍\u093F");
    QTest::newRow("digit") << "7up"
                           << "7";
}

void TestFormatting::initial() {
    QFETCH(QString, name);
    QTEST(initialOf(name), "initial");
}

// composeDeviceName receives the platform flag, the computer-name value and the host name as
// arguments, so both platform forms can be tested on any machine. The Windows form uses the
// computer name when it is non-empty and the host otherwise. The Linux form ignores the computer
// name.
void TestFormatting::device_data() {
    QTest::addColumn<bool>("windows");
    QTest::addColumn<QString>("computerName");
    QTest::addColumn<QString>("text");
    QTest::newRow("windows") << true << "DESKTOP-7" << QStringLiteral("Windows \u00B7 DESKTOP-7");
    QTest::newRow("windows without variable")
        << true << QString() << QStringLiteral("Windows \u00B7 host");
    QTest::newRow("linux ignores variable")
        << false << "DESKTOP-7" << QStringLiteral("Linux \u00B7 host");
}

void TestFormatting::device() {
    QFETCH(bool, windows);
    QFETCH(QString, computerName);
    QTEST(composeDeviceName(windows, computerName, QStringLiteral("host")), "text");
}

// Reads the real host name, so the expected text is built from QSysInfo at run time. The test is
// skipped on Windows, where the label has the other form.
void TestFormatting::deviceOfThisHost() {
#ifdef Q_OS_WIN
    QSKIP("checks the Linux form");
#endif
    QCOMPARE(deviceName(), QStringLiteral("Linux \u00B7 ") + QSysInfo::machineHostName());
}

// A hand-written main replaces the usual test macro so that TZ is set before QCoreApplication
// exists and before any date is built. The value is POSIX TZ syntax for a zone named +05, five
// hours east of UTC, with no daylight saving.
int main(int argc, char *argv[]) {
    // A fixed local zone east of UTC, so local and UTC dates differ near midnight.
    qputenv("TZ", "<+05>-5");
    QCoreApplication app(argc, argv);
    TestFormatting test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_formatting.moc"
