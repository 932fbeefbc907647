#pragma once

// What a window process of the idle benchmark reports once it rests: its resident and
// proportional memory, and the resident part split by where it lies. Shared by the program's
// window and the bare window, which is a program of its own so that it carries none of ours.

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <cstdio>

namespace idlememory {

// Every window's size, and how long it rests at least before it is measured.
constexpr int kWidth = 1000;
constexpr int kHeight = 700;
constexpr int kSettleMs = 3000;

// Resident KiB by kind of mapping.
struct Split {
    qint64 heap = 0;      // malloc's heap and anonymous memory, the script heap
    qint64 program = 0;   // the executable's own pages
    qint64 qt = 0;        // Qt's libraries and plugins
    qint64 libraries = 0; // every other library
    qint64 files = 0;     // fonts, translations, caches and other mapped files
};

inline qint64 rollupKiB(const char *field) {
    QFile f(QStringLiteral("/proc/self/smaps_rollup"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

inline Split split() {
    Split s;
    QFile f(QStringLiteral("/proc/self/smaps"));
    if (!f.open(QIODevice::ReadOnly)) return s;
    QFile exe(QStringLiteral("/proc/self/exe"));
    const QByteArray program = QFile::symLinkTarget(exe.fileName()).toUtf8();
    qint64 *into = &s.heap;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.isEmpty()) continue;
        if (line.startsWith("Rss:")) {
            *into += line.mid(4).trimmed().split(' ').value(0).toLongLong();
            continue;
        }
        // A mapping's first line: "start-end perms offset dev inode [path]".
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() < 5 || !parts[0].contains('-') || parts[0].endsWith(':')) continue;
        const QByteArray path = parts.size() > 5 ? parts.mid(5).join(' ') : QByteArray();
        if (path.isEmpty() || path.startsWith('[') || path.startsWith("/memfd:"))
            into = &s.heap;
        else if (path == program)
            into = &s.program;
        else if (path.contains("/libQt6") || path.contains("/qt6/"))
            into = &s.qt;
        else if (path.contains(".so"))
            into = &s.libraries;
        else
            into = &s.files;
    }
    return s;
}

inline qint64 residentKiB() {
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    return f.readAll().split(' ').value(1).toLongLong() * 4;
}

// With BENCH_IDLE_SMAPS set to a folder, each window leaves its mappings there
// (<program>-<pid>.smaps) for a closer look at what a difference is made of.
inline void keepMappings() {
    const QByteArray folder = qgetenv("BENCH_IDLE_SMAPS");
    if (folder.isEmpty()) return;
    QFile in(QStringLiteral("/proc/self/smaps"));
    QFile out(QString::fromLocal8Bit(folder) + u'/' + QCoreApplication::applicationName() + u'-' +
              QString::number(QCoreApplication::applicationPid()) + QStringLiteral(".smaps"));
    if (in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly)) out.write(in.readAll());
}

// Lets the window draw and settle: at least minMs, then until the resident size has held for
// a second (at most 20 s), and prints "rss pss heap program qt libraries files" in KiB.
inline int settleAndReport(int minMs) {
    QTest::qWait(minMs);
    QElapsedTimer all;
    all.start();
    qint64 last = residentKiB();
    QElapsedTimer held;
    held.start();
    while (held.elapsed() < 1000 && all.elapsed() < 20000) {
        QTest::qWait(100);
        const qint64 now = residentKiB();
        if (now != last) {
            last = now;
            held.restart();
        }
    }
    const Split s = split();
    keepMappings();
    std::printf("%lld %lld %lld %lld %lld %lld %lld\n", static_cast<long long>(residentKiB()),
                static_cast<long long>(rollupKiB("Pss")), static_cast<long long>(s.heap),
                static_cast<long long>(s.program), static_cast<long long>(s.qt),
                static_cast<long long>(s.libraries), static_cast<long long>(s.files));
    std::fflush(stdout);
    // BENCH_IDLE_HOLD: the window stays as measured until killed, for a heap profiler to
    // read what is held at that moment.
    while (qEnvironmentVariableIsSet("BENCH_IDLE_HOLD")) QTest::qWait(1000);
    return 0;
}

} // namespace idlememory
