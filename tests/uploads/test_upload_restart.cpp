// The program killed halfway through a large upload and started again: the upload goes on
// from where the server stands, and the file arrives once and whole. The client is a process
// of its own (upload-restart-child), the reference server runs here.
#include "apiclient.h"
#include "coro.h"
#include "server.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr qint64 kSize = 200LL << 20;
constexpr qint64 kChunk = 256 << 10;

QByteArray sha256(const QString &path) {
    QFile f(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!f.open(QIODevice::ReadOnly) || !hash.addData(&f)) return {};
    return hash.result().toHex();
}

// The upload id in the kept queue file, once the client wrote one there.
QString keptUploadId(const QString &queueFile) {
    QFile f(queueFile);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QJsonArray tasks =
        QJsonDocument::fromJson(f.readAll()).object().value("tasks").toArray();
    return tasks.isEmpty() ? QString() : tasks.first().toObject().value("uploadId").toString();
}

} // namespace

class UploadRestartTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_local;
    testsupport::Server m_server;

    QString prefs() const { return m_local.filePath("config/prefs.json"); }
    QString queueFile() const { return m_local.filePath("config/uploads.json"); }

    static void runChild(QProcess &child, const QStringList &args) {
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        // The killed run cannot be checked for leaks; the queue lives until the process ends.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        child.setProcessEnvironment(env);
        child.start(QStringLiteral(UPLOAD_RESTART_CHILD), args);
    }

private slots:
    void initTestCase() {
        QVERIFY(m_local.isValid());
        QVERIFY(m_server.start());
        m_server->setChunkSize(kChunk);
    }

    void cleanupTestCase() {
        m_server.tearDown();
    }

    void killedHalfwayGoesOn() {
        const QString file = m_local.filePath("большой.bin");
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QByteArray block(1 << 20, Qt::Uninitialized);
            for (qint64 done = 0; done < kSize; done += block.size()) {
                QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(block.data()),
                                                      block.size() / 4);
                QCOMPARE(f.write(block), qint64(block.size()));
            }
        }
        // Every chunk answers a little late, so there is a middle to kill the client in.
        devserver::Fault pace;
        pace.kind = devserver::Fault::Kind::StallHead;
        pace.method = "PUT";
        pace.pathPrefix = "/api/v1/uploads/";
        pace.stallMs = 5;
        pace.times = -1;
        m_server->addFault(pace);

        QProcess first;
        runChild(first, {prefs(), m_server->baseUrl(), file});
        QVERIFY(first.waitForStarted(30000));
        const QString uploads = m_server.options.dataDir + "/uploads/";
        QString id;
        const bool halfway = QTest::qWaitFor(
            [&] {
                if (first.state() != QProcess::Running) return true;
                id = keptUploadId(queueFile());
                return !id.isEmpty() && QFileInfo(uploads + id + ".part").size() >= kSize / 2;
            },
            240000);
        QVERIFY(halfway);
        QCOMPARE(first.state(), QProcess::Running); // not finished before the kill
        first.kill(); // SIGKILL: no chance to write anything more
        QVERIFY(first.waitForFinished(30000));
        m_server->clearFaults();
        m_server->clearRequests();
        const std::shared_ptr<ApiClient> api = m_server.clientFor();
        const qint64 offset = testsupport::run(api->uploadOffset(id));
        QVERIFY(offset >= kSize / 2 && offset < kSize);

        QProcess second;
        runChild(second, {prefs(), m_server->baseUrl()});
        QVERIFY(second.waitForStarted(30000));
        QVERIFY(second.waitForFinished(240000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);

        qint64 sent = 0;
        for (const auto &r : m_server.requestsUnder("PUT", "/api/v1/uploads/"))
            sent += r.body.size();
        QVERIFY2(sent <= kSize - offset + kChunk,
                 qPrintable(QStringLiteral("sent %1 after the restart, %2 were left")
                                .arg(sent)
                                .arg(kSize - offset)));
        QCOMPARE(m_server.requestsUnder("POST", "/api/v1/uploads").size(), 0);
        QCOMPARE(QDir(m_server.driveRoot()).entryList(QDir::Files),
                 QStringList{QStringLiteral("большой.bin")});
        QCOMPARE(sha256(m_server.driveRoot() + "/большой.bin"), sha256(file));
        QVERIFY(keptUploadId(queueFile()).isEmpty()); // nothing left for the next start
    }
};

QTEST_GUILESS_MAIN(UploadRestartTest)
#include "test_upload_restart.moc"
