#include "fakewaits.h"
#include "formatting.h"
#include "navigator.h"
#include "qmlharness.h"
#include "scriptedinteraction.h"
#include "shell/qmlinteraction.h"
#include "signedin.h"
#include "uploadmanager.h"
#include "uploads/uploadlist.h"
#include "uploads/uploadsbutton.h"
#include "uploads/uploadspage.h"

#include <QAbstractItemModelTester>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

struct ExpectedRow {
    QString name;
    QString status;
    UploadList::Trailing trailing;
    bool isError;
    double progress;
};

using testsupport::child;

} // namespace

class TestUploadsUi : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void emptyQueue();
    void everyStateHasItsRow();
    void progressChangesRowsInPlace();
    void countsFollowEveryChange();
    void batchIsOneInsert();
    void longListArrivesInFewInserts();
    void burstsAreSpacedOut();
    void finishedQueueThenClear();
    void pageViewShowsRows();
    void buttonViewFollowsQueue();
    void navigation();

private:
    QString makeFile(const QString &name, qint64 size);
    void enqueue(const QString &name, qint64 size,
                 const QString &dir = QStringLiteral("/Документы"));
    UploadTaskPtr newest() const { return UploadManager::instance()->tasks().constLast(); }
    // A done, an error, two running in a retry pause, a canceled and a queued task, in that
    // order of enqueueing.
    void buildEveryState();
    // The next two chunks sent fail with 500, so the first two runs go into a retry pause.
    void failNextTwoChunks();
    std::unique_ptr<QObject> createView(const QString &name, QQuickWindow &window);

    // Short waits end at once; while held, the retry pauses stay until opened, so a task
    // stays in its pause for as long as a test needs it.
    testsupport::FakeWaits m_waits{testsupport::FakeWaits::Pass::AtOnce};
    // The queue uses a client of its own; the session stays signed out.
    testsupport::SignedIn m_fixture;
    std::shared_ptr<ApiClient> m_client;
    std::unique_ptr<testsupport::QmlHarness> m_qml;
};

void TestUploadsUi::initTestCase() {
    m_fixture.signInAtStart = false;
    QVERIFY(m_fixture.start());
    m_client = m_fixture.clientFor(QStringLiteral("demo"));
    m_waits.holds = [](int ms) { return ms >= 1000; };
    m_waits.install();
    m_qml = std::make_unique<testsupport::QmlHarness>();
}

void TestUploadsUi::init() {
    // A fresh drive: a file the server already holds (same size and second) is skipped.
    QVERIFY(m_fixture.emptyDrive());
    m_fixture.makeDir(QStringLiteral("/Документы"));
    UploadManager::instance()->setClient(m_client);
    m_fixture->clearFaults();
}

void TestUploadsUi::cleanup() {
    // Runs held in a pause end at their next look at the token.
    UploadManager::instance()->reset();
    m_waits.open();
    QTRY_COMPARE(UploadManager::instance()->runningCount(), 0);
    m_fixture->clearFaults();
}

void TestUploadsUi::cleanupTestCase() {
    m_qml.reset();
    m_fixture.tearDown();
    m_waits.uninstall();
    m_client.reset();
}

QString TestUploadsUi::makeFile(const QString &name, qint64 size) {
    const QString path = m_fixture.path(QStringLiteral("local/") + name);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
    file.write(QByteArray(size, 'k'));
    return path;
}

void TestUploadsUi::enqueue(const QString &name, qint64 size, const QString &dir) {
    const QString path = makeFile(name, size);
    UploadManager::instance()->enqueue(path, name, dir, size, QFileInfo(path).lastModified());
}

void TestUploadsUi::failNextTwoChunks() {
    devserver::Fault broken;
    broken.kind = devserver::Fault::Kind::Status;
    broken.method = "PUT";
    broken.pathPrefix = QStringLiteral("/api/v1/uploads/");
    broken.times = 2;
    broken.status = 500;
    m_fixture->addFault(broken);
}

void TestUploadsUi::buildEveryState() {
    auto *manager = UploadManager::instance();
    enqueue(QStringLiteral("отчёт.txt"), 1000, QStringLiteral("/"));
    QTRY_COMPARE(newest()->state, UploadState::done);

    devserver::Fault full;
    full.kind = devserver::Fault::Kind::Status;
    full.method = "POST";
    full.pathPrefix = QStringLiteral("/api/v1/uploads");
    full.status = 507;
    full.body = R"({"error": "Недостаточно места на сервере", "code": "insufficient_storage"})";
    m_fixture->addFault(full);
    enqueue(QStringLiteral("смета.pdf"), 1000);
    QTRY_COMPARE(newest()->state, UploadState::error);

    // Both slots fill with tasks whose first chunk fails; they stay in the retry pause.
    m_waits.hold();
    failNextTwoChunks();
    enqueue(QStringLiteral("фото.jpg"), 3000);
    enqueue(QStringLiteral("песня.mp3"), 3000);
    QTRY_COMPARE(m_waits.held(), 2);

    enqueue(QStringLiteral("архив.zip"), 2000);
    QCOMPARE(newest()->state, UploadState::queued);
    manager->cancel(newest());
    enqueue(QStringLiteral("заметки.txt"), 500);
    QCOMPARE(newest()->state, UploadState::queued);
}

std::unique_ptr<QObject> TestUploadsUi::createView(const QString &name, QQuickWindow &window) {
    std::unique_ptr<QObject> object = m_qml->create(name, {}, window, {800, 600});
    QCoreApplication::processEvents();
    return object;
}

void TestUploadsUi::emptyQueue() {
    UploadsPage page;
    UploadsButton button;
    QCOMPARE(page.title(), QStringLiteral("Загрузки"));
    QVERIFY(!page.showClear());
    QVERIFY(!page.showBar());
    QVERIFY(page.empty());
    QCOMPARE(page.rows()->rowCount(), 0);
    QVERIFY(!button.visible());
    QVERIFY(!button.busy());

    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    QQuickWindow window;
    auto view = createView(QStringLiteral("UploadsPageView"), window);
    QVERIFY(view);
    QQuickItem *empty = child(view.get(), "emptyState");
    QVERIFY(empty && empty->isVisible());
    QCOMPARE(empty->property("title").toString(), QStringLiteral("Загрузок нет"));
    QCOMPARE(empty->property("message").toString(),
             QStringLiteral("Здесь появятся файлы, которые вы отправляете в кируно."));
    QCOMPARE(empty->property("icon").toString(), QStringLiteral("cloud-upload"));
    QVERIFY(!child(view.get(), "uploadList")->isVisible());
    QVERIFY(!child(view.get(), "clearButton")->isVisible());
    QVERIFY(!child(view.get(), "pauseButton")->isVisible());
    QVERIFY(!child(view.get(), "overallBar")->isVisible());
    QCOMPARE(child(view.get(), "title")->property("text").toString(), QStringLiteral("Загрузки"));

    QQuickWindow buttonWindow;
    auto buttonView = createView(QStringLiteral("UploadsButtonView"), buttonWindow);
    QVERIFY(buttonView);
    QVERIFY(!qobject_cast<QQuickItem *>(buttonView.get())->isVisible());
}

void TestUploadsUi::everyStateHasItsRow() {
    UploadsPage page;
    UploadsButton button;
    QAbstractItemModelTester tester(page.rows(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    buildEveryState();

    // Two in their pause and one queued are active; the cancelled one is not.
    QCOMPARE(page.title(), QStringLiteral("Загрузка: 3"));
    QVERIFY(page.showBar());
    QVERIFY(page.showClear());
    QVERIFY(!page.empty());
    QVERIFY(button.visible());
    QVERIFY(button.busy());
    QCOMPARE(button.progress(), UploadManager::instance()->overallProgress());
    QCOMPARE(page.progress(), UploadManager::instance()->overallProgress());

    const QString pause = QStringLiteral("Связь прервалась, повторяю… → Документы");
    const QList<ExpectedRow> expected{
        {QStringLiteral("заметки.txt"), QStringLiteral("В очереди → Документы"), UploadList::Cancel,
         false, 0.0},
        {QStringLiteral("архив.zip"), QStringLiteral("Отменено → Документы"), UploadList::Retry,
         false, 0.0},
        {QStringLiteral("песня.mp3"), pause, UploadList::Cancel, false, 0.0},
        {QStringLiteral("фото.jpg"), pause, UploadList::Cancel, false, 0.0},
        {QStringLiteral("смета.pdf"), QStringLiteral("Недостаточно места на сервере → Документы"),
         UploadList::Retry, true, 0.0},
        {QStringLiteral("отчёт.txt"),
         QStringLiteral("Готово · ") + fmtSize(1000) + QStringLiteral(" → Мой диск"),
         UploadList::Done, false, 1.0},
    };
    UploadList *rows = page.rows();
    QCOMPARE(rows->rowCount(), int(expected.size()));
    for (int i = 0; i < rows->rowCount(); ++i) {
        const QModelIndex at = rows->index(i);
        const ExpectedRow &want = expected.at(i);
        QCOMPARE(at.data(UploadList::NameRole).toString(), want.name);
        QCOMPARE(at.data(UploadList::StatusTextRole).toString(), want.status);
        QCOMPARE(at.data(UploadList::TrailingRole).toInt(), int(want.trailing));
        QCOMPARE(at.data(UploadList::IsErrorRole).toBool(), want.isError);
        QCOMPARE(at.data(UploadList::ProgressRole).toDouble(), want.progress);
        const UploadTaskPtr task =
            UploadManager::instance()->task(at.data(UploadList::TaskIdRole).toULongLong());
        QVERIFY(task);
        QCOMPARE(task->name, want.name);
    }
    // The kind of each file draws its row.
    QCOMPARE(rows->index(4).data(UploadList::KindIconRole).toString(), QStringLiteral("pdf"));
    QCOMPARE(rows->index(2).data(UploadList::KindIconRole).toString(), QStringLiteral("audio"));
    QVERIFY(rows->index(4).data(UploadList::KindColorRole).value<QColor>() !=
            rows->index(2).data(UploadList::KindColorRole).value<QColor>());

    // Trailing actions reach the manager by task id.
    const quint64 queued = rows->index(0).data(UploadList::TaskIdRole).toULongLong();
    const quint64 failed = rows->index(4).data(UploadList::TaskIdRole).toULongLong();
    page.cancel(queued);
    QCOMPARE(UploadManager::instance()->task(queued)->state, UploadState::canceled);
    QCOMPARE(page.title(), QStringLiteral("Загрузка: 2"));
    page.retry(failed);
    QCOMPARE(UploadManager::instance()->task(failed)->state, UploadState::queued);
    QCOMPARE(rows->index(4).data(UploadList::StatusTextRole).toString(),
             QStringLiteral("В очереди → Документы"));
    QCOMPARE(rows->index(4).data(UploadList::TrailingRole).toInt(), int(UploadList::Cancel));
    QCOMPARE(rows->index(4).data(UploadList::IsErrorRole).toBool(), false);
}

void TestUploadsUi::progressChangesRowsInPlace() {
    UploadsPage page;
    UploadList *rows = page.rows();
    QAbstractItemModelTester tester(rows, QAbstractItemModelTester::FailureReportingMode::QtTest);
    buildEveryState();
    // The rows changed within a spell are told together once it is over: the last of
    // them (the cancelled row) is yet to come.
    QSignalSpy changes(rows, &QAbstractItemModel::dataChanged);
    QTRY_VERIFY(!changes.isEmpty());
    QSignalSpy resets(rows, &QAbstractItemModel::modelReset);
    changes.clear();

    // Cancelling the queued newest row changes that row only.
    const quint64 queued = rows->index(0).data(UploadList::TaskIdRole).toULongLong();
    page.cancel(queued);
    QCOMPARE(resets.size(), 0);
    QTRY_VERIFY(!changes.isEmpty());
    for (const QList<QVariant> &change : changes) {
        QCOMPARE(change.at(0).value<QModelIndex>().row(), 0);
        QCOMPARE(change.at(1).value<QModelIndex>().row(), 0);
    }
    QCOMPARE(rows->index(0).data(UploadList::TrailingRole).toInt(), int(UploadList::Retry));

    // A new task is one row inserted on top; the others keep their contents.
    QSignalSpy inserts(rows, &QAbstractItemModel::rowsInserted);
    changes.clear();
    enqueue(QStringLiteral("новый.docx"), 100);
    QCOMPARE(resets.size(), 0);
    QCOMPARE(inserts.size(), 1);
    QCOMPARE(inserts.at(0).at(1).toInt(), 0);
    QCOMPARE(inserts.at(0).at(2).toInt(), 0);
    QCOMPARE(rows->rowCount(), 7);
    QCOMPARE(rows->index(0).data(UploadList::NameRole).toString(), QStringLiteral("новый.docx"));
    QCOMPARE(rows->indexOf(queued), 1);
}

namespace {

// The queue's running counts and the rows, against a fresh walk of the tasks.
void checkAgainstWalk(UploadsPage &page) {
    const UploadManager *manager = UploadManager::instance();
    const QList<UploadTaskPtr> &tasks = manager->tasks();
    int active = 0;
    qint64 confirmed = 0;
    qint64 total = 0;
    for (const UploadTaskPtr &t : tasks) {
        if (t->state == UploadState::queued || t->state == UploadState::running) ++active;
        if (t->state == UploadState::error || t->state == UploadState::canceled) continue;
        confirmed += t->state == UploadState::done ? t->size : t->sent;
        total += t->size;
    }
    QCOMPARE(manager->activeCount(), active);
    QCOMPARE(manager->finishedCount(), int(tasks.size()) - active);
    QCOMPARE(manager->overallProgress(),
             total > 0 ? double(confirmed) / double(total) : (active > 0 ? 0.0 : 1.0));
    QCOMPARE(page.showClear(), tasks.size() > active);
    QCOMPARE(page.progress(), manager->overallProgress());
    UploadList *rows = page.rows();
    QCOMPARE(rows->rowCount(), int(tasks.size()));
    for (int i = 0; i < rows->rowCount(); ++i) {
        const UploadTaskPtr &task = tasks.at(tasks.size() - 1 - i);
        QCOMPARE(rows->index(i).data(UploadList::TaskIdRole).toULongLong(), task->id);
        QCOMPARE(rows->indexOf(task->id), i);
    }
}

} // namespace

#define CHECK_WALK(page)                                                                           \
    do {                                                                                           \
        checkAgainstWalk(page);                                                                    \
        if (QTest::currentTestFailed()) return;                                                    \
    } while (false)

void TestUploadsUi::countsFollowEveryChange() {
    UploadsPage page;
    QAbstractItemModelTester tester(page.rows(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    auto *manager = UploadManager::instance();
    buildEveryState();
    CHECK_WALK(page);

    enqueue(QStringLiteral("ещё.txt"), 700);
    const UploadTaskPtr later = newest();
    CHECK_WALK(page);
    manager->cancel(manager->tasks().at(2)); // a running one, in its pause
    CHECK_WALK(page);
    manager->retry(manager->tasks().at(1)); // the failed one goes back in the queue
    CHECK_WALK(page);
    manager->cancel(later);
    CHECK_WALK(page);

    // A retried task keeps its place: it is older than the one queued after it, and starts
    // first when the slots free up.
    QList<quint64> started{manager->tasks().at(3)->id}; // still running
    connect(manager, &UploadManager::taskChanged, this, [&started](const UploadTaskPtr &t) {
        if (t->state == UploadState::running && !started.contains(t->id)) started.append(t->id);
    });
    m_fixture->clearFaults();
    m_waits.open();
    QTRY_COMPARE(manager->activeCount(), 0);
    disconnect(manager, &UploadManager::taskChanged, this, nullptr);
    QCOMPARE(started, (QList<quint64>{manager->tasks().at(3)->id, manager->tasks().at(1)->id,
                                      manager->tasks().at(5)->id}));
    CHECK_WALK(page);

    // Finished tasks leave in runs; what is left keeps its rows.
    manager->retry(later);
    manager->retry(manager->tasks().at(4)); // the cancelled "архив.zip"
    CHECK_WALK(page);
    manager->clearFinished();
    CHECK_WALK(page);
    QTRY_COMPARE(manager->activeCount(), 0);
    manager->clearFinished();
    CHECK_WALK(page);
    QVERIFY(page.empty());
}

void TestUploadsUi::batchIsOneInsert() {
    UploadsPage page;
    UploadsButton button;
    QAbstractItemModelTester tester(page.rows(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    auto *manager = UploadManager::instance();
    m_waits.hold();
    failNextTwoChunks();

    QList<UploadSource> files;
    for (int i = 0; i < 300; ++i) {
        const QString name = QStringLiteral("IMG_%1.jpg").arg(i);
        const QString path = makeFile(name, 100 + i);
        files.append({path, name, 100 + i, QFileInfo(path).lastModified()});
    }
    QSignalSpy inserts(page.rows(), &QAbstractItemModel::rowsInserted);
    QSignalSpy added(manager, &UploadManager::tasksAdded);
    manager->enqueue(files, QStringLiteral("/Документы"));
    QCOMPARE(added.size(), 1);
    QCOMPARE(inserts.size(), 1);
    QCOMPARE(inserts.at(0).at(2).toInt(), 299);
    // The oldest two run, the rest wait in order; the newest is on top.
    QCOMPARE(manager->tasks().at(0)->state, UploadState::running);
    QCOMPARE(manager->tasks().at(1)->state, UploadState::running);
    QCOMPARE(manager->tasks().at(2)->state, UploadState::queued);
    QCOMPARE(page.rows()->index(0).data(UploadList::NameRole).toString(),
             QStringLiteral("IMG_299.jpg"));
    QCOMPARE(page.title(), QStringLiteral("Загрузка: 300"));
    QVERIFY(button.busy());
    CHECK_WALK(page);

    m_waits.open();
    QTRY_COMPARE_WITH_TIMEOUT(manager->activeCount(), 0, 60000);
    CHECK_WALK(page);
    for (const UploadTaskPtr &t : manager->tasks())
        QCOMPARE(t->state, UploadState::done);
    QCOMPARE(QDir(m_fixture.driveRoot() + QStringLiteral("/Документы")).count() - 2, 300u);
}

// A long list reaches the rows in a few inserts as it is made, newest on top; a row is found
// again by its task for every change.
void TestUploadsUi::longListArrivesInFewInserts() {
    UploadsPage page;
    QAbstractItemModelTester tester(page.rows(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    auto *manager = UploadManager::instance();
    manager->pauseAll(); // nothing runs: the files need not exist
    QList<UploadSource> files;
    for (int i = 0; i < 20000; ++i)
        files.append(
            {QStringLiteral("/nowhere/%1.jpg").arg(i), QStringLiteral("%1.jpg").arg(i), 1, {}});
    QSignalSpy inserts(page.rows(), &QAbstractItemModel::rowsInserted);
    manager->enqueue(files, QStringLiteral("/Документы"));
    QTRY_COMPARE_WITH_TIMEOUT(page.rows()->rowCount(), 20000, 60000);
    // A batch per chunk made and per turn of appending, never a row at a time.
    QVERIFY2(inserts.size() <= 100, QByteArray::number(inserts.size()));
    for (const QList<QVariant> &insert : std::as_const(inserts))
        QCOMPARE(insert.at(1).toInt(), 0); // always on top
    QCOMPARE(page.rows()->index(0).data(UploadList::NameRole).toString(),
             QStringLiteral("19999.jpg"));
    QCOMPARE(page.rows()->index(19999).data(UploadList::NameRole).toString(),
             QStringLiteral("0.jpg"));

    QSignalSpy changes(page.rows(), &QAbstractItemModel::dataChanged);
    for (const int i : {0, 7777, 19999}) {
        const UploadTaskPtr task = manager->tasks().at(i);
        QCOMPARE(page.rows()->indexOf(task->id), 19999 - i);
        changes.clear();
        manager->cancel(task);
        // The rows changed within a spell are told together, a moment later.
        QTRY_VERIFY(!changes.isEmpty());
        QCOMPARE(changes.last().at(0).toModelIndex().row(), 19999 - i);
        QCOMPARE(changes.last().at(1).toModelIndex().row(), 19999 - i);
        QCOMPARE(changes.last().at(0).toModelIndex().data(UploadList::TrailingRole).toInt(),
                 int(UploadList::Retry));
    }
    QCOMPARE(page.rows()->indexOf(0), -1);
}

// A burst of changes reaches the screen as the first at once and one more for the rest; the
// figures read in between are exact all the same.
void TestUploadsUi::burstsAreSpacedOut() {
    auto *manager = UploadManager::instance();
    m_waits.hold();
    failNextTwoChunks();
    QList<UploadSource> files;
    for (int i = 0; i < 50; ++i) {
        const QString name = QStringLiteral("f%1.txt").arg(i);
        const QString path = makeFile(name, 10);
        files.append({path, name, 10, QFileInfo(path).lastModified()});
    }
    manager->enqueue(files, QStringLiteral("/Документы"));
    QTRY_COMPARE(m_waits.held(), 2);

    UploadsPage page;
    UploadsButton button;
    QSignalSpy pageChanges(&page, &UploadsPage::changed);
    QSignalSpy buttonChanges(&button, &UploadsButton::changed);
    for (int i = 49; i >= 2; --i) {
        manager->cancel(manager->tasks().at(i));
        QCOMPARE(page.title(), QStringLiteral("Загрузка: %1").arg(i));
    }
    QCOMPARE(pageChanges.size(), 1);
    QCOMPARE(buttonChanges.size(), 1);
    QTRY_COMPARE(pageChanges.size(), 2);
    QTRY_COMPARE(buttonChanges.size(), 2);
    QTest::qWait(250);
    QCOMPARE(pageChanges.size(), 2);
    QCOMPARE(page.title(), QStringLiteral("Загрузка: 2"));
    QVERIFY(page.showClear());
}

void TestUploadsUi::finishedQueueThenClear() {
    UploadsPage page;
    UploadsButton button;
    QAbstractItemModelTester tester(page.rows(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    buildEveryState();

    // The pauses end, the offset is asked again and everything still active finishes.
    m_waits.open();
    QTRY_COMPARE(UploadManager::instance()->activeCount(), 0);
    QCOMPARE(page.title(), QStringLiteral("Загрузки"));
    QVERIFY(!page.showBar());
    QVERIFY(page.showClear());
    QVERIFY(button.visible());
    QVERIFY(!button.busy());
    QCOMPARE(page.rows()->rowCount(), 6);
    QCOMPARE(page.rows()->index(2).data(UploadList::TrailingRole).toInt(), int(UploadList::Done));

    page.clear();
    QVERIFY(page.empty());
    QCOMPARE(page.rows()->rowCount(), 0);
    QCOMPARE(page.title(), QStringLiteral("Загрузки"));
    QVERIFY(!page.showClear());
    QVERIFY(!button.visible());
}

void TestUploadsUi::pageViewShowsRows() {
    buildEveryState();
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    QQuickWindow window;
    auto view = createView(QStringLiteral("UploadsPageView"), window);
    QVERIFY(view);
    QCOMPARE(child(view.get(), "title")->property("text").toString(),
             QStringLiteral("Загрузка: 3"));
    QVERIFY(child(view.get(), "clearButton")->isVisible());
    QVERIFY(child(view.get(), "overallBar")->isVisible());
    QVERIFY(!child(view.get(), "emptyState")->isVisible());

    auto *list = child(view.get(), "uploadList");
    QVERIFY(list && list->isVisible());
    QTRY_COMPARE(list->property("count").toInt(), 6);
    // The error row (fifth) and the done row (sixth) may lie below the fold: scroll to them.
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    QCoreApplication::processEvents();
    QList<QQuickItem *> tiles;
    for (QQuickItem *item : list->property("contentItem").value<QQuickItem *>()->childItems())
        if (item->property("taskId").isValid()) tiles << item;
    QQuickItem *error = nullptr;
    QQuickItem *done = nullptr;
    for (QQuickItem *tile : tiles) {
        if (tile->property("name").toString() == QStringLiteral("смета.pdf")) error = tile;
        if (tile->property("name").toString() == QStringLiteral("отчёт.txt")) done = tile;
    }
    QVERIFY(error && done);
    QCOMPARE(child(error, "statusLabel")->property("color").value<QColor>(),
             QColor(0xB3, 0x26, 0x1E));
    QVERIFY(child(done, "statusLabel")->property("color").value<QColor>() !=
            QColor(0xB3, 0x26, 0x1E));
    QVERIFY(child(done, "doneMark")->isVisible());
    QVERIFY(!child(done, "retryButton")->isVisible());
    QVERIFY(!child(done, "cancelButton")->isVisible());
    QCOMPARE(child(done, "nameLabel")->property("text").toString(), QStringLiteral("отчёт.txt"));

    // Pressing the error row's control retries that task.
    QQuickItem *retry = child(error, "retryButton");
    QVERIFY(retry->isVisible());
    const quint64 id = error->property("taskId").toULongLong();
    QMetaObject::invokeMethod(retry, "clicked");
    QCOMPARE(UploadManager::instance()->task(id)->state, UploadState::queued);

    // "Очистить" empties the finished rows from the list.
    QMetaObject::invokeMethod(child(view.get(), "clearButton"), "clicked");
    QTRY_COMPARE(list->property("count").toInt(), 4);
    // The pause button holds every unfinished upload, and lets them go again.
    QQuickItem *pause = child(view.get(), "pauseButton");
    QVERIFY(pause->isVisible());
    QCOMPARE(pause->property("label").toString(), QStringLiteral("Приостановить"));
    QMetaObject::invokeMethod(pause, "clicked");
    QVERIFY(UploadManager::instance()->paused());
    QCOMPARE(UploadManager::instance()->task(id)->state, UploadState::paused);
    QTRY_COMPARE(pause->property("label").toString(), QStringLiteral("Продолжить"));
    QVERIFY(pause->isVisible());
    QMetaObject::invokeMethod(pause, "clicked");
    QVERIFY(!UploadManager::instance()->paused());
    QTRY_COMPARE(pause->property("label").toString(), QStringLiteral("Приостановить"));
}

void TestUploadsUi::buttonViewFollowsQueue() {
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    QQuickWindow window;
    auto view = createView(QStringLiteral("UploadsButtonView"), window);
    QVERIFY(view);
    auto *item = qobject_cast<QQuickItem *>(view.get());
    QVERIFY(!item->isVisible());

    // The button hears of changes at most every 200 ms: wait for what it shows.
    buildEveryState();
    QTRY_VERIFY(item->isVisible());
    QTRY_VERIFY(child(view.get(), "progressRing")->isVisible());
    QVERIFY(!child(view.get(), "doneIcon")->isVisible());
    QTRY_COMPARE(child(view.get(), "progressRing")->property("value").toDouble(),
                 UploadManager::instance()->overallProgress());

    m_waits.open();
    QTRY_COMPARE(UploadManager::instance()->activeCount(), 0);
    QVERIFY(item->isVisible());
    QTRY_VERIFY(!child(view.get(), "progressRing")->isVisible());
    QVERIFY(child(view.get(), "doneIcon")->isVisible());

    ScriptedInteraction ui;
    QMetaObject::invokeMethod(item, "clicked");
    QCOMPARE(ui.count(QStringLiteral("UploadsPageView")), 1);
    QCOMPARE(ui.requests.constLast().presentation, Interaction::Presentation::Screen);
}

void TestUploadsUi::navigation() {
    // The page is pushed on the window's stack and its back button closes it.
    QObject *window = m_qml->loadMain();
    QCOMPARE(m_qml->engine()->rootObjects().size(), 1);
    auto *stack = child(window, "navigator");
    QVERIFY(stack);
    // Screens are pushed by the window's answer to the program's requests.
    Interaction::setCurrent(QmlInteraction::instance());
    UploadsButton button;
    button.open();
    QTRY_VERIFY(child(window, "uploadsPage"));
    QCOMPARE(stack->property("depth").toInt(), 2);
    QMetaObject::invokeMethod(child(window, "backButton"), "clicked");
    QTRY_COMPARE(stack->property("depth").toInt(), 1);
    // A pop with nothing pushed leaves the first screen in place.
    Navigator::instance()->pop();
    QCoreApplication::processEvents();
    QCOMPARE(stack->property("depth").toInt(), 1);
    Interaction::setCurrent(nullptr);
}

QTEST_MAIN(TestUploadsUi)
#include "test_uploads_ui.moc"
