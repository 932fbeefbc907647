// One instance per user, with real processes: a probe that takes the guard as the program
// does, and the program itself under a private home and runtime folder.
#include "platform.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

namespace {

constexpr int kBoundMs = 60000;

// A probe process and what it said so far.
struct Probe {
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    QByteArray said;

    void start(const QString &name) {
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(QStringLiteral(KIRUNO_INSTANCE_PROBE), {name});
    }
    QList<QByteArray> lines() {
        said += process->readAllStandardOutput();
        QList<QByteArray> out = said.split('\n');
        out.removeAll(QByteArray());
        return out;
    }
    bool says(const QByteArray &line, qsizetype times = 1) {
        return QTest::qWaitFor([&] { return lines().count(line) >= times; }, kBoundMs);
    }
    bool exited() {
        return process->state() == QProcess::NotRunning || process->waitForFinished(kBoundMs);
    }
    // Ends a first probe the normal way, as closing the window ends the program.
    bool stop() {
        process->closeWriteChannel();
        return exited() && process->exitStatus() == QProcess::NormalExit &&
               process->exitCode() == 0;
    }
};

} // namespace

class InstanceTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir{QDir::tempPath() + QStringLiteral("/kiruno-XXXXXX")};
    int m_names = 0;

    QString freshName() { return m_dir.filePath(QStringLiteral("instance-%1").arg(++m_names)); }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void laterStartHandsOver() {
        const QString name = freshName();
        Probe first;
        first.start(name);
        QVERIFY(first.says("first"));

        Probe second;
        second.start(name);
        QVERIFY(second.exited());
        QCOMPARE(second.process->exitCode(), 0);
        QCOMPARE(second.lines(), QList<QByteArray>{"handed over"});
        QVERIFY(first.says("forward"));
        QVERIFY(first.stop());

        // Ended normally, the first leaves nothing behind: the next start is first again.
        QVERIFY(!QFileInfo::exists(name));
        Probe third;
        third.start(name);
        QVERIFY(third.says("first"));
        QVERIFY(third.stop());
    }

    void crashedRunIsTakenOver() {
        const QString name = freshName();
        Probe crashed;
        crashed.start(name);
        QVERIFY(crashed.says("first"));
        crashed.process->kill();
        QVERIFY(crashed.exited());
        // The socket of the crashed run is still there, and nobody answers on it.
        QVERIFY(QFileInfo::exists(name));
        QLocalSocket dead;
        dead.connectToServer(name);
        QVERIFY(!dead.waitForConnected(5000));

        Probe next;
        next.start(name);
        QVERIFY(next.says("first"));
        Probe later;
        later.start(name);
        QVERIFY(later.exited());
        QCOMPARE(later.lines(), QList<QByteArray>{"handed over"});
        QVERIFY(next.says("forward"));
        QVERIFY(next.stop());
    }

    void simultaneousStartsLeaveOne() {
        const QString name = freshName();
        std::vector<Probe> probes(4);
        for (Probe &probe : probes)
            probe.start(name);
        // Every one either is the first or hands over and ends.
        QVERIFY(QTest::qWaitFor(
            [&] {
                for (Probe &probe : probes)
                    if (probe.lines().isEmpty()) return false;
                return true;
            },
            kBoundMs));
        Probe *first = nullptr;
        for (Probe &probe : probes) {
            if (probe.lines().constFirst() == "first") {
                QVERIFY2(!first, "two starts took the guard");
                first = &probe;
            } else {
                QCOMPARE(probe.lines(), QList<QByteArray>{"handed over"});
                QVERIFY(probe.exited());
                QCOMPARE(probe.process->exitCode(), 0);
            }
        }
        QVERIFY(first);
        QVERIFY(first->says("forward", 3));
        QVERIFY(first->stop());
    }

    // The name is the user's own: it lies in the user's runtime folder and differs with the
    // home folder, so another user's program (or a test's private home) never answers.
    void serverNameIsPerUser() {
        QTemporaryDir runtime(m_dir.filePath(QStringLiteral("run-XXXXXX")));
        QVERIFY(runtime.isValid());
        QVERIFY(QFile::setPermissions(runtime.path(),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
        const QByteArray oldHome = qgetenv("HOME");
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
        qputenv("HOME", m_dir.filePath(QStringLiteral("home-a")).toLocal8Bit());
        const QString a = platform::instanceServerName();
        qputenv("HOME", m_dir.filePath(QStringLiteral("home-b")).toLocal8Bit());
        const QString b = platform::instanceServerName();
        qputenv("XDG_RUNTIME_DIR", oldRuntime);
        qputenv("HOME", oldHome);

        QCOMPARE(QFileInfo(a).absolutePath(), runtime.path());
        QVERIFY2(QFileInfo(a).fileName().startsWith(QStringLiteral("kiruno-")), qPrintable(a));
        QVERIFY(a != b);
        QCOMPARE(platform::instanceKey(QStringLiteral("анна k/../x")).left(19),
                 QStringLiteral("kiruno-_____k____x-"));
    }

    // The program itself: a second start under the same user hands over and ends at once,
    // the first keeps running.
    void programStartsOnce() {
        QTemporaryDir home(m_dir.filePath(QStringLiteral("home-XXXXXX")));
        QTemporaryDir runtime(m_dir.filePath(QStringLiteral("run-XXXXXX")));
        QVERIFY(home.isValid() && runtime.isValid());
        QVERIFY(QFile::setPermissions(runtime.path(),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
        // No credential store or notification service of the user's own is reached.
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));

        const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
        const QByteArray oldHome = qgetenv("HOME");
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
        qputenv("HOME", home.path().toLocal8Bit());
        const QString socket = platform::instanceServerName();
        qputenv("XDG_RUNTIME_DIR", oldRuntime);
        qputenv("HOME", oldHome);

        QProcess first;
        first.setProcessEnvironment(env);
        first.setProcessChannelMode(QProcess::ForwardedChannels);
        first.start(QStringLiteral(KIRUNO_PROGRAM), QStringList());
        QVERIFY(QTest::qWaitFor(
            [&] { return QFileInfo::exists(socket) || first.state() == QProcess::NotRunning; },
            kBoundMs));
        QCOMPARE(first.state(), QProcess::Running);

        QProcess second;
        second.setProcessEnvironment(env);
        second.setProcessChannelMode(QProcess::ForwardedChannels);
        second.start(QStringLiteral(KIRUNO_PROGRAM), QStringList());
        QVERIFY(second.waitForFinished(kBoundMs));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(first.state(), QProcess::Running);

        first.terminate();
        QVERIFY(first.waitForFinished(kBoundMs));
    }
};

QTEST_GUILESS_MAIN(InstanceTest)
#include "test_instance.moc"
