#include "entries/downloads.h"

#include "apiexception.h"
#include "async.h"
#include "entries/downloaddialog.h"
#include "interaction.h"
#include "messenger.h"
#include "platform.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <array>
#include <utility>

namespace Downloads {

namespace {

// Room for " (999)" and still within what every file system takes (255 UTF-8 bytes on
// Linux, 255 UTF-16 units on Windows).
constexpr qsizetype kMaxNameBytes = 240;

bool forbidden(QChar c) {
    static const QString chars = QStringLiteral("/\\:*?\"<>|");
    return c.unicode() < 0x20 || chars.contains(c);
}

// The digits Windows reads after COM and LPT: ASCII ones and the superscripts ¹ ² ³.
bool portDigit(QChar c) {
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QChar(0x00B9) ||
           c == QChar(0x00B2) || c == QChar(0x00B3);
}

// Windows opens a device instead of a file for these, whatever the extension.
bool reservedDeviceName(const QString &name) {
    static const std::array<QString, 4> plain{QStringLiteral("CON"), QStringLiteral("PRN"),
                                              QStringLiteral("AUX"), QStringLiteral("NUL")};
    QString stem = name.left(name.indexOf(QLatin1Char('.')));
    while (stem.endsWith(QLatin1Char(' ')))
        stem.chop(1);
    for (const QString &r : plain)
        if (stem.compare(r, Qt::CaseInsensitive) == 0) return true;
    if (stem.size() != 4 || !portDigit(stem.at(3))) return false;
    const QString prefix = stem.left(3);
    return prefix.compare(QLatin1String("COM"), Qt::CaseInsensitive) == 0 ||
           prefix.compare(QLatin1String("LPT"), Qt::CaseInsensitive) == 0;
}

// Cuts text to at most bytes of UTF-8 without splitting a character, in one pass.
QString fitBytes(const QString &text, qsizetype bytes) {
    qsizetype used = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const char16_t c = text.at(i).unicode();
        const bool pair =
            QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        // A lone surrogate is written as a replacement character: three bytes at most.
        const qsizetype size = pair ? 4 : c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
        if (used + size > bytes) break;
        used += size;
        i += pair ? 2 : 1;
    }
    return text.left(i);
}

void chopBlanksAndDots(QString &text) {
    while (!text.isEmpty() && (text.back() == QLatin1Char(' ') || text.back() == QLatin1Char('.')))
        text.chop(1);
}

// Splits at the last dot unless it is the first character (".profile" has no extension).
std::pair<QString, QString> splitExtension(const QString &name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 1) return {name, QString()};
    return {name.left(dot), name.mid(dot)};
}

bool taken(const QString &path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink(); // a dangling link would be followed on write
}

bool inside(const QString &folder, const QString &path) {
    return QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath() ==
           QFileInfo(folder).canonicalFilePath();
}

QCoro::Task<> reveal(QString path) {
    try {
        co_await platform::showInFolder(path);
    } catch (const std::exception &e) {
        showError(e);
    }
}

} // namespace

QString downloadsDir() {
    return platform::downloadsFolder();
}

QString safeFileName(const QString &name) {
    QString out = name;
    for (QChar &c : out)
        if (forbidden(c)) c = QLatin1Char('_');
    chopBlanksAndDots(out);
    if (out.toUtf8().size() > kMaxNameBytes) {
        // Keep the extension when it is short enough to matter for opening the file.
        auto [stem, extension] = splitExtension(out);
        if (extension.toUtf8().size() > kMaxNameBytes / 4) extension.clear();
        out = fitBytes(stem, kMaxNameBytes - extension.toUtf8().size()) + extension;
        chopBlanksAndDots(out);
    }
    if (out.isEmpty()) return QStringLiteral("_");
    // Last: the cut and the trims can leave a device name ("CON" and blanks).
    if (reservedDeviceName(out)) out.prepend(QLatin1Char('_'));
    return out;
}

QString uniqueFilePath(const QString &folder, const QString &name) {
    const QDir dir(folder);
    const QString safe = safeFileName(name);
    const auto available = [&](const QString &fileName) {
        const QString path = dir.filePath(fileName);
        return !taken(path) && inside(folder, path);
    };
    if (available(safe)) return QDir::toNativeSeparators(dir.filePath(safe));
    const auto [stem, extension] = splitExtension(safe);
    for (int n = 1; n <= 999; ++n) {
        const QString candidate = QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(extension);
        if (available(candidate)) return QDir::toNativeSeparators(dir.filePath(candidate));
    }
    const QString stamped =
        QStringLiteral("%1_%2").arg(QDateTime::currentMSecsSinceEpoch()).arg(safe);
    return QDir::toNativeSeparators(dir.filePath(stamped));
}

QCoro::Task<std::optional<QString>> downloadEntry(QPointer<QObject> context, Entry entry) {
    const QString path = uniqueFilePath(downloadsDir(), entry.name);
    if (!context || !Interaction::current()) co_return std::nullopt;
    const bool complete = co_await DownloadDialog::showFor(entry, path);
    if (!complete) co_return std::nullopt;
    co_return path;
}

QCoro::Task<> saveEntry(QPointer<QObject> context, Entry entry) {
    const std::optional<QString> path = co_await downloadEntry(context, entry);
    if (!path) co_return;
    Messenger *messenger = Messenger::instance();
    messenger->hide();
    const QString file = *path;
    messenger->showAction(
        QStringLiteral("Сохранено: ") + QFileInfo(file).fileName(), QStringLiteral("Показать"),
        [file] { reveal(file); }, 0);
}

QCoro::Task<> openExternally(QPointer<QObject> context, Entry entry) {
    const std::optional<QString> path = co_await downloadEntry(context, entry);
    if (!path) co_return;
    std::optional<QString> failure;
    try {
        co_await platform::openLocalFile(*path);
    } catch (const std::exception &e) {
        failure = errorText(e);
    }
    if (failure)
        showSnack(QStringLiteral("Файл сохранён: ") + QDir::toNativeSeparators(*path) +
                  QStringLiteral(". ") + *failure);
}

} // namespace Downloads
