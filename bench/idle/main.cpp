// What the program's window holds at rest: its resident and proportional memory once idle,
// signed in to an in-process server (the home shell on the drive's first page) and at the
// connect screen, next to a bare Material window of the same size in the same run. Each
// window runs in a process of its own, started from this one, the kinds in turn.
// bench_idle [--rounds N]

#include "appsession.h"
#include "benchutil.h"
#include "memoryvault.h"
#include "platform.h"
#include "qmlharness.h"
#include "server.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <map>
#include <memory>
#include <vector>

using namespace benchutil;

namespace {

const QSize kSize(1000, 700);
constexpr int kSettleMs = 3000;

qint64 rollupKiB(const char *field) {
    QFile f(QStringLiteral("/proc/self/smaps_rollup"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Lets the window draw and settle, then prints "rss pss" in KiB.
int settleAndReport() {
    QTest::qWait(kSettleMs);
    std::printf("%lld %lld\n", static_cast<long long>(statusKiB("VmRSS")),
                static_cast<long long>(rollupKiB("Pss")));
    return 0;
}

int bare() {
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QQmlApplicationEngine engine;
    engine.loadData(QByteArrayLiteral("import QtQuick\nimport QtQuick.Controls\n"
                                      "ApplicationWindow { width: 1000; height: 700; "
                                      "visible: true; Label { text: \"Kiruno\" } }"));
    if (engine.rootObjects().isEmpty()) return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    if (!window || !QTest::qWaitForWindowExposed(window)) return 1;
    return settleAndReport();
}

// The program's window, signed in to server when one is given.
int app(const QString &server) {
    QTemporaryDir dir;
    const QString prefs = dir.filePath(QStringLiteral("preferences.json"));
    auto vault = std::make_shared<MemoryVault>();
    if (!server.isEmpty()) {
        AppSession first(prefs, vault);
        AppSession::setInstance(&first);
        try {
            testsupport::signIn(first, server);
        } catch (const std::exception &e) {
            std::fprintf(stderr, "sign-in failed: %s\n", e.what());
            return 1;
        }
        AppSession::setInstance(nullptr);
    }
    AppSession session(prefs, vault);
    AppSession::setInstance(&session);
    int result = 1;
    {
        testsupport::QmlHarness qml;
        QQuickWindow *window = qml.showMain(kSize);
        if (window && QTest::qWaitForWindowExposed(window) &&
            (server.isEmpty() || QTest::qWaitFor([&] { return session.signedIn(); }, 30000)))
            result = settleAndReport();
    }
    AppSession::setInstance(nullptr);
    return result;
}

struct Memory {
    std::vector<double> rss;
    std::vector<double> pss;
};

void measure(const QStringList &arguments, Memory &into) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForFinished(120000) || child.exitCode() != 0)
        fail(QStringLiteral("%1 did not report").arg(arguments.join(u' ')));
    const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
    if (figures.size() != 2) fail(QStringLiteral("%1 reported nothing").arg(arguments.join(u' ')));
    into.rss.push_back(figures[0].toDouble());
    into.pss.push_back(figures[1].toDouble());
}

int drive(int rounds) {
    testsupport::Server server;
    server.options.recordRequests = false;
    if (!server.start()) fail(QStringLiteral("the server did not start"));
    const QString url = QStringLiteral("http://127.0.0.1:%1").arg(server->port());
    say(QStringLiteral("idle memory after %1 s, window %2x%3, %4 rounds, median (KiB); load %5")
            .arg(kSettleMs / 1000)
            .arg(kSize.width())
            .arg(kSize.height())
            .arg(rounds)
            .arg(loadAverage()));
    Memory bareWindow, signedIn, connect;
    for (int r = 0; r < rounds; ++r) {
        measure({QStringLiteral("--bare")}, bareWindow);
        measure({QStringLiteral("--app"), url}, signedIn);
        measure({QStringLiteral("--app"), QString()}, connect);
    }
    const auto row = [&](const char *label, const Memory &m) {
        say(QStringLiteral("  %1 RSS %2  PSS %3   = %4 x / %5 x the bare window")
                .arg(QString::fromLatin1(label), -34)
                .arg(median(m.rss), 8, 'f', 0)
                .arg(median(m.pss), 8, 'f', 0)
                .arg(median(m.rss) / median(bareWindow.rss), 0, 'f', 3)
                .arg(median(m.pss) / median(bareWindow.pss), 0, 'f', 3));
    };
    row("(r) bare Material window", bareWindow);
    row("signed in, drive shown", signedIn);
    row("connect screen", connect);
    say(QStringLiteral("  load at end %1").arg(loadAverage()));
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
    platform::startProcess();
    QGuiApplication application(argc, argv);
    QCommandLineParser parser;
    parser.addOptions(
        {{QStringLiteral("rounds"), QStringLiteral("Processes of each kind."), "n", "3"},
         {QStringLiteral("bare"), QStringLiteral("Child: a bare Material window.")},
         {QStringLiteral("app"), QStringLiteral("Child: the program's window."), "url"}});
    parser.process(application);
    try {
        if (parser.isSet(QStringLiteral("bare"))) return bare();
        if (parser.isSet(QStringLiteral("app"))) return app(parser.value(QStringLiteral("app")));
        return drive(std::max(1, parser.value(QStringLiteral("rounds")).toInt()));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_idle: %s\n", e.what());
        return 1;
    }
}
