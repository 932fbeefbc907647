// What the program's window holds at rest: its resident and proportional memory once idle,
// signed in to a server run by this process (the home shell on the drive's first page) and at
// the connect screen, next to a bare Material window of the same size in the same run. Each
// window runs in a process of its own, started from this one, the kinds in turn; the bare one
// is a program linking Qt alone (bench_idle_bare, beside this one), so it carries none of our
// code. The same environment reaches every window (platform plugin, scene graph backend). A
// window is measured once it has rested and its resident size has held for a second; the
// resident part is also split by where it lies, which shows what a difference is made of.
// bench_idle [--rounds N]

#include "benchutil.h"
#include "idlememory.h"
#include "server.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>

#include <cstdio>
#include <vector>

using namespace benchutil;

namespace {


// What a window process reports, one list per figure, in the order printed.
constexpr int kFigures = 7;
struct Memory {
    std::vector<double> figure[kFigures];
    double median(int i) const { return benchutil::median(figure[i]); }
};

void measure(const QString &program, const QStringList &arguments, Memory &into) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(program, arguments);
    const QString what = QFileInfo(program).fileName() + u' ' + arguments.join(u' ');
    if (!child.waitForFinished(120000) || child.exitStatus() != QProcess::NormalExit ||
        child.exitCode() != 0)
        fail(QStringLiteral("%1 did not report (%2, exit code %3)")
                 .arg(what, child.exitStatus() == QProcess::NormalExit ? QStringLiteral("ended")
                                                                       : QStringLiteral("crashed"))
                 .arg(child.exitCode()));
    const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
    if (figures.size() != kFigures) fail(QStringLiteral("%1 reported nothing").arg(what));
    for (int i = 0; i < kFigures; ++i) into.figure[i].push_back(figures[i].toDouble());
}

int drive(int rounds) {
    testsupport::Server server;
    server.options.recordRequests = false;
    if (!server.start()) fail(QStringLiteral("the server did not start"));
    const QString url = QStringLiteral("http://127.0.0.1:%1").arg(server->port());
    say(QStringLiteral("idle memory after %1 s and a second unchanged, window %2x%3, %4 rounds, "
                       "median (KiB); load %5")
            .arg(idlememory::kSettleMs / 1000)
            .arg(idlememory::kWidth)
            .arg(idlememory::kHeight)
            .arg(rounds)
            .arg(loadAverage()));
    const QString app = QCoreApplication::applicationDirPath() + QStringLiteral("/bench_idle_app");
    const QString bare = QCoreApplication::applicationDirPath() + QStringLiteral("/bench_idle_bare");
    Memory bareWindow, trimmedBare, signedIn, signedInLater, connect;
    for (int r = 0; r < rounds; ++r) {
        measure(bare, {}, bareWindow);
        measure(bare, {QStringLiteral("--trim")}, trimmedBare);
        measure(app, {url}, signedIn);
        measure(app, {QStringLiteral("--later"), url}, signedInLater);
        measure(app, {}, connect);
    }
    const auto row = [&](const char *label, const Memory &m) {
        say(QStringLiteral("  %1 RSS %2  PSS %3   = %4 x / %5 x the bare window")
                .arg(QString::fromLatin1(label), -34)
                .arg(m.median(0), 8, 'f', 0)
                .arg(m.median(1), 8, 'f', 0)
                .arg(m.median(0) / bareWindow.median(0), 0, 'f', 3)
                .arg(m.median(1) / bareWindow.median(1), 0, 'f', 3));
    };
    row("(r) bare Material window", bareWindow);
    row("(r) the same, heap trimmed at rest", trimmedBare);
    row("signed in, drive shown", signedIn);
    row("the same, signed in on the screen", signedInLater);
    row("connect screen", connect);
    say(QStringLiteral("  resident by kind (KiB): heap and anonymous / program / Qt / other "
                       "libraries / mapped files"));
    const auto parts = [&](const char *label, const Memory &m) {
        QString line = QStringLiteral("  %1").arg(QString::fromLatin1(label), -34);
        for (int i = 2; i < kFigures; ++i)
            line += QStringLiteral(" %1 (%2)")
                        .arg(m.median(i), 7, 'f', 0)
                        .arg(m.median(i) - bareWindow.median(i), 0, 'f', 0);
        say(line);
    };
    parts("(r) bare Material window", bareWindow);
    parts("(r) the same, heap trimmed at rest", trimmedBare);
    parts("signed in, drive shown", signedIn);
    parts("the same, signed in on the screen", signedInLater);
    parts("connect screen", connect);
    say(QStringLiteral("  load at end %1").arg(loadAverage()));
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication application(argc, argv);
    QCommandLineParser parser;
    parser.addOptions(
        {{QStringLiteral("rounds"), QStringLiteral("Processes of each kind."), "n", "3"}});
    parser.process(application);
    try {
        return drive(std::max(1, parser.value(QStringLiteral("rounds")).toInt()));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_idle: %s\n", e.what());
        return 1;
    }
}
