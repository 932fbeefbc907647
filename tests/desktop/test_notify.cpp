// Desktop notifications of finished transfers and the window brought forward, against a
// stand-in notification service on a private session bus, the reference server and real
// local files; and a later start of the program bringing the window forward.
#include "apiclient.h"
#include "appsession.h"
#include "common/entryvariant.h"
#include "desktopnotifier.h"
#include "entries/downloaddialog.h"
#include "fakewaits.h"
#include "privatebus.h"
#include "shell/instanceguard.h"
#include "shell/windowattention.h"
#include "signedin.h"
#include "transfernotifier.h"
#include "uploadmanager.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include "coro.h"

#include <memory>

namespace {

constexpr int kBoundMs = 30000;
const QString kStandIn = QStringLiteral("notification stand-in");

bool writeFile(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace

// The desktop's notification service as the session bus offers it: records every Notify.
class NotificationsStandIn : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Call {
        QString app;
        uint replaces;
        QString summary;
        QString body;
        QStringList actions;
    };
    QList<Call> calls;
    QStringList capabilities{QStringLiteral("actions"), QStringLiteral("body"),
                             QStringLiteral("body-markup")};
    uint nextId = 41;

public slots:
    uint Notify(const QString &app, uint replaces, const QString &, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &, int) {
        calls.append({app, replaces, summary, body, actions});
        return replaces != 0 ? replaces : ++nextId;
    }
    QStringList GetCapabilities() { return capabilities; }
    void CloseNotification(uint) {}
};

class NotifyTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_tools;
    QTemporaryDir m_local;
    testsupport::PrivateBus m_bus;
    NotificationsStandIn m_service;
    testsupport::SignedIn m_fixture;
    UploadManager *m_queue = UploadManager::instance();
    // The queue's progress throttle ends on the next turn, so none is left pending at exit.
    testsupport::FakeWaits m_waits{testsupport::FakeWaits::Pass::NextTurn};
    std::unique_ptr<TransferNotifier> m_transfers;
    std::unique_ptr<platform::DesktopNotifier> m_desktop;
    std::unique_ptr<InstanceGuard> m_guard;
    QWindow m_window;
    QWindow m_other; // takes the activation away from m_window
    int m_names = 0;

    QDBusConnection standIn() const { return QDBusConnection(kStandIn); }

    void startBus() {
        const QByteArray address = m_bus.start(m_tools.path());
        QVERIFY(!address.isEmpty());
        QDBusConnection bus = QDBusConnection::connectToBus(QString::fromUtf8(address), kStandIn);
        QVERIFY(bus.isConnected());
        QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &m_service,
                                   QDBusConnection::ExportAllSlots));
        QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.Notifications")));
    }

    // The stand-in's click on a notification (or another of its actions).
    void click(uint id, const QString &action = QStringLiteral("default")) {
        QDBusMessage signal = QDBusMessage::createSignal(
            QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActionInvoked"));
        signal << id << action;
        QVERIFY(standIn().send(signal));
    }

    // The user looks elsewhere: another window is active.
    bool lookAway() {
        m_other.requestActivate();
        return QTest::qWaitFor([this] { return m_other.isActive() && !m_window.isActive(); },
                               kBoundMs);
    }
    bool lookAtWindow() {
        m_window.requestActivate();
        return QTest::qWaitFor([this] { return m_window.isActive(); }, kBoundMs);
    }

    QString localFile(int size) {
        const QString path = m_local.filePath(QStringLiteral("file-%1.bin").arg(++m_names));
        if (!writeFile(path, QByteArray(size, 'k'))) qFatal("cannot write %s", qPrintable(path));
        return path;
    }
    void enqueue(const QString &path) {
        const QFileInfo info(path);
        m_queue->enqueue(path, info.fileName(), QStringLiteral("/"),
                         info.exists() ? info.size() : 10, info.lastModified());
    }
    bool queueIdle() {
        return QTest::qWaitFor(
            [this] {
                return m_queue->activeCount() == 0 && m_queue->runningCount() == 0 &&
                       m_waits.inFlight() == 0;
            },
            kBoundMs);
    }
    bool callsReach(qsizetype n) {
        return QTest::qWaitFor([&] { return m_service.calls.size() >= n; }, kBoundMs);
    }

    // One download through the dialog's own run; false when it did not write the file.
    bool download(const QString &name, bool cancelFirst = false) {
        Entry entry;
        entry.path = QLatin1Char('/') + name;
        entry.name = name;
        DownloadDialog dialog;
        dialog.setEntry(entryToVariant(entry));
        dialog.setTarget(m_local.filePath(QStringLiteral("got-") + QString::number(++m_names)));
        if (cancelFirst) dialog.cancel();
        return testsupport::run(dialog.run(), kBoundMs);
    }

private slots:
    void initTestCase() {
        QVERIFY(m_tools.isValid() && m_local.isValid());
        m_fixture.usePrivateHome();
        startBus();
        m_waits.install();
        QVERIFY(m_fixture.start());
        QVERIFY(m_queue->client());

        m_transfers = std::make_unique<TransferNotifier>(m_queue);
        TransferNotifier::setCurrent(m_transfers.get());
        m_desktop = std::make_unique<platform::DesktopNotifier>();
        m_guard = std::make_unique<InstanceGuard>(m_tools.filePath(QStringLiteral("instance")));
        QVERIFY(m_guard->claim());
        attendWindow(&m_window, m_transfers.get(), m_desktop.get(), m_guard.get());

        m_window.resize(300, 200);
        m_other.resize(100, 100);
        m_window.show();
        m_other.show();
        QVERIFY(lookAtWindow());
    }

    void cleanupTestCase() {
        TransferNotifier::setCurrent(nullptr);
        QVERIFY(queueIdle());
        m_queue->reset();
        m_waits.uninstall();
        m_fixture.tearDown();
        m_desktop.reset();
        QDBusConnection::disconnectFromBus(kStandIn);
        m_bus.stop();
    }

    void init() { m_service.calls.clear(); }

    void cleanup() {
        QVERIFY(queueIdle());
        m_queue->clearFinished();
    }

    void texts_data() {
        QTest::addColumn<int>("uploaded");
        QTest::addColumn<int>("failed");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        QTest::newRow("one file") << 1 << 0 << "Загрузка завершена"
                                  << "Загружено: отчёт.pdf";
        QTest::newRow("two") << 2 << 0 << "Загрузка завершена"
                             << "Загружено: 2 файла";
        QTest::newRow("eleven") << 11 << 0 << "Загрузка завершена"
                                << "Загружено: 11 файлов";
        QTest::newRow("twenty-one, one failed")
            << 21 << 1 << "Загрузка завершена с ошибками"
            << "Загружено: 21 файл. Не удалось загрузить: 1 файл";
        QTest::newRow("one of each") << 1 << 1 << "Загрузка завершена с ошибками"
                                     << "Загружено: 1 файл. Не удалось загрузить: 1 файл";
        QTest::newRow("all five failed") << 0 << 5 << "Загрузка не удалась"
                                         << "Не удалось загрузить: 5 файлов";
    }

    void texts() {
        QFETCH(int, uploaded);
        QFETCH(int, failed);
        QFETCH(QString, title);
        QFETCH(QString, body);
        const TransferNotice notice =
            uploadsEndedNotice(uploaded, failed, QStringLiteral("отчёт.pdf"));
        QCOMPARE(notice.title, title);
        QCOMPARE(notice.body, body);
    }

    // Three files, one of which is gone before its turn: one notice when the last ends, with
    // the count of each; the window was not active.
    void burstEndsWithOneNotice() {
        QVERIFY(lookAway());
        enqueue(localFile(1000));
        enqueue(m_local.filePath(QStringLiteral("missing.bin")));
        enqueue(localFile(300000));
        QVERIFY(callsReach(1));
        QVERIFY(queueIdle());
        const NotificationsStandIn::Call call = m_service.calls.constFirst();
        QCOMPARE(call.app, QStringLiteral("Кируно"));
        QCOMPARE(call.summary, QStringLiteral("Загрузка завершена с ошибками"));
        QCOMPARE(call.body, QStringLiteral("Загружено: 2 файла. Не удалось загрузить: 1 файл"));
        QVERIFY(call.actions.contains(QStringLiteral("default")));

        // The next burst is a burst of its own; nothing was told in between.
        const QString single = localFile(10);
        enqueue(single);
        QVERIFY(callsReach(2));
        QCOMPARE(m_service.calls.size(), 2);
        QCOMPARE(m_service.calls.at(1).summary, QStringLiteral("Загрузка завершена"));
        QCOMPARE(m_service.calls.at(1).body,
                 QStringLiteral("Загружено: ") + QFileInfo(single).fileName());
    }

    // While the window is active nothing is told; a burst cancelled whole neither.
    void quietWhenNotNeeded() {
        QVERIFY(lookAtWindow());
        enqueue(localFile(1000));
        enqueue(localFile(2000));
        QVERIFY(queueIdle());

        QVERIFY(lookAway());
        enqueue(localFile(1000));
        for (const UploadTaskPtr &task : m_queue->tasks())
            m_queue->cancel(task);
        QVERIFY(queueIdle());

        // A download is told at once: had any burst been told, it would come first.
        m_fixture.write(QStringLiteral("/marker.txt"), "marker");
        QVERIFY(download(QStringLiteral("marker.txt")));
        QVERIFY(callsReach(1));
        QCOMPARE(m_service.calls.constFirst().summary, QStringLiteral("Скачивание завершено"));
        QCOMPARE(m_service.calls.size(), 1);
    }

    void downloadsAreTold() {
        QVERIFY(lookAway());
        // The service reads markup: a name is sent as text, not as tags.
        const QString name = QStringLiteral("a<b>&c.txt");
        m_fixture.write(QLatin1Char('/') + name, "data");
        QVERIFY(download(name));
        QVERIFY(!download(QStringLiteral("absent.txt")));
        // One the user stopped is not told; the next download shows that nothing came.
        QVERIFY(!download(name, true));
        QVERIFY(download(name));
        QVERIFY(callsReach(3));
        QCOMPARE(m_service.calls.size(), 3);
        QCOMPARE(m_service.calls.at(0).summary, QStringLiteral("Скачивание завершено"));
        QCOMPARE(m_service.calls.at(0).body, QStringLiteral("Файл сохранён: a&lt;b&gt;&amp;c.txt"));
        QCOMPARE(m_service.calls.at(1).summary, QStringLiteral("Скачивание не удалось"));
        QCOMPARE(m_service.calls.at(1).body, QStringLiteral("Не удалось скачать: absent.txt"));
        QCOMPARE(m_service.calls.at(2).summary, QStringLiteral("Скачивание завершено"));

        QVERIFY(lookAtWindow());
        QVERIFY(download(name));
        QVERIFY(lookAway());
        QVERIFY(!download(QStringLiteral("absent.txt")));
        QVERIFY(callsReach(4));
        QCOMPARE(m_service.calls.size(), 4);
        QCOMPARE(m_service.calls.at(3).summary, QStringLiteral("Скачивание не удалось"));
    }

    // A click on our notification brings the window forward, also from the task bar;
    // another program's notification, or another of its actions, does nothing.
    void clickBringsWindowForward() {
        QVERIFY(lookAway());
        m_fixture.write(QStringLiteral("/click.txt"), "x");
        QVERIFY(download(QStringLiteral("click.txt")));
        QVERIFY(callsReach(1));
        const uint ours = m_service.nextId;
        QSignalSpy activated(m_desktop.get(), &platform::DesktopNotifier::activated);

        m_window.showMinimized();
        click(ours + 100);
        click(ours, QStringLiteral("other"));
        click(ours);
        QVERIFY(QTest::qWaitFor([this] { return m_window.isActive(); }, kBoundMs));
        QVERIFY(!(m_window.windowStates() & Qt::WindowMinimized));
        QVERIFY(m_window.isVisible());
        // The bus keeps the order: the two before the last were seen and ignored.
        QCOMPARE(activated.size(), 1);

        QVERIFY(lookAway());
        click(ours);
        QVERIFY(QTest::qWaitFor([this] { return m_window.isActive(); }, kBoundMs));
        QCOMPARE(activated.size(), 2);
    }

    // A later start of the program brings the window forward and steps aside.
    void laterStartBringsWindowForward() {
        QVERIFY(lookAway());
        InstanceGuard later(m_guard->serverName());
        bool asked = false;
        QVERIFY(!later.claim([&] { asked = true; }));
        QVERIFY(asked);
        QVERIFY(QTest::qWaitFor([this] { return m_window.isActive(); }, kBoundMs));
    }
};

QTEST_MAIN(NotifyTest)
#include "test_notify.moc"
