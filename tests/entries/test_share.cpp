// The share dialog against the in-process reference server: the wire form of new links, what
// the dialog shows and keeps after each step, its failures, and its view.
#include "apiclient.h"
#include "appsession.h"
#include "common/entryvariant.h"
#include "coro.h"
#include "entries/sharedialog.h"
#include "entry.h"
#include "installedsession.h"
#include "messenger.h"
#include "models.h"
#include "qmlharness.h"
#include "quickinput.h"
#include "scriptedinteraction.h"
#include "sharelink.h"
#include "signedin.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// The one file the dialog is opened on; initTestCase writes it on the drive, and every link in
// these tests is made for it.
const QString kFile = QStringLiteral("/Отчёт.pdf");

// Builds the variant map that setEntry takes, with only name and path set; the texts test also
// sets "dir".
QVariantMap fileEntry() {
    Entry entry;
    entry.name = QStringLiteral("Отчёт.pdf");
    entry.path = kFile;
    return entryToVariant(entry);
}

// Reads the URL column of the dialog's link model in row order.
QStringList urls(ShareDialog &dialog) {
    return testsupport::column(dialog.links(), ShareList::UrlRole);
}

// Reads the system clipboard. init seeds it with "прежнее", so a test can tell whether the dialog
// wrote to it.
QString clipboard() {
    return QGuiApplication::clipboard()->text();
}

// Makes the server answer requests of the given method under the shares endpoint with the given
// status and a JSON body; the message is the text the dialog is expected to show in its snack.
devserver::Fault failure(QByteArray method, int status, const QString &message) {
    devserver::Fault fault;
    fault.kind = devserver::Fault::Kind::Status;
    fault.method = std::move(method);
    fault.pathPrefix = QStringLiteral("/api/v1/shares");
    fault.status = status;
    fault.body = QJsonDocument(QJsonObject{{QStringLiteral("error"), message},
                                           {QStringLiteral("code"), QStringLiteral("error")}})
                     .toJson(QJsonDocument::Compact);
    return fault;
}

// Searches the dialog's whole visual tree: rows made by a Repeater have no QObject parent.
QQuickItem *child(QObject *dialog, const char *name) {
    // If the dialog or its content item is missing, findItem receives null.
    auto *content = dialog ? dialog->property("contentItem").value<QQuickItem *>() : nullptr;
    return testsupport::findItem(content ? content->parentItem() : nullptr, QLatin1String(name));
}

using testsupport::click;
using testsupport::press;

} // namespace

class TestShare : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void statusLine_data();
    void statusLine();
    void texts_data();
    void texts();
    void create_data();
    void create();
    void secondCreateWaitsForTheFirst();
    void failedCreateKeepsPassword();
    void deleteAsksNothingAndReloads();
    void failedLoadEmptiesList();
    void withoutClientNothingHappens();
    void view();

private:
    // Creates a link on kFile directly through the client, bypassing the dialog, with no expiry
    // and the given password (none by default); returns the server's id.
    QString makeLink(const QString &password = QString());

    testsupport::SignedIn m_fixture;
    // Loads the QML views used by the view test.
    std::unique_ptr<testsupport::QmlHarness> m_qml;
};

void TestShare::initTestCase() {
    QVERIFY(m_fixture.start());
    m_qml = std::make_unique<testsupport::QmlHarness>();
    // The drive is built once for the whole case; unlike the picker tests, only the links are
    // reset before each test.
    m_fixture.makeDir(QStringLiteral("/Фото"));
    m_fixture.write(kFile, "%PDF");
}

void TestShare::init() {
    // No links from an earlier test.
    const QList<ShareLink> links = testsupport::run(m_fixture.client()->shares(kFile));
    for (const ShareLink &link : links)
        testsupport::run(m_fixture.client()->deleteShare(link.id));
    m_fixture->clearFaults();
    m_fixture->clearRequests();
    // Faults and the request log are cleared after the deletions, so those requests are not
    // counted by the tests.
    QGuiApplication::clipboard()->setText(QStringLiteral("прежнее"));
}

void TestShare::cleanupTestCase() {
    m_qml.reset();
    m_fixture.tearDown();
}

QString TestShare::makeLink(const QString &password) {
    return testsupport::run(m_fixture.client()->createShare(kFile, QDateTime(), password)).id;
}

// The status line gives the password state, the expiry and the download count. An expiry on the
// same day as now shows "сегодня" with the time, an expiry on another day shows the date only, and
// no expiry shows "бессрочно".
void TestShare::statusLine_data() {
    QTest::addColumn<bool>("hasPassword");
    QTest::addColumn<QDateTime>("expiresAt");
    QTest::addColumn<qint64>("downloads");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("line");

    const QDateTime march5(QDate(2025, 3, 5), QTime(10, 0));
    // The expiry falls on a later day than now, so only the date is shown, without the 12:00 time.
    QTest::newRow("dated") << false << QDateTime(QDate(2025, 3, 5), QTime(12, 0)) << qint64(3)
                           << QDateTime(QDate(2025, 1, 20), QTime(9, 0))
                           << QStringLiteral("без пароля, до 05.03.2025, скачиваний: 3");
    QTest::newRow("password, never") << true << QDateTime() << qint64(0) << march5
                                     << QStringLiteral("с паролем, бессрочно, скачиваний: 0");
    // The large count is printed in full with no digit grouping.
    QTest::newRow("later today") << true << QDateTime(QDate(2025, 3, 5), QTime(18, 30))
                                 << qint64(1234567) << march5
                                 << QStringLiteral(
                                        "с паролем, до сегодня, 18:30, скачиваний: 1234567");
}

void TestShare::statusLine() {
    QFETCH(bool, hasPassword);
    QFETCH(QDateTime, expiresAt);
    QFETCH(qint64, downloads);
    QFETCH(QDateTime, now);
    QFETCH(QString, line);
    // Only the three fields the status line reads are set. The current time is passed in, so the
    // result does not depend on the clock.
    ShareLink link;
    link.hasPassword = hasPassword;
    link.expiresAt = expiresAt;
    link.downloads = downloads;
    QCOMPARE(shareStatusLine(link, now), line);
}

void TestShare::texts_data() {
    QTest::addColumn<bool>("dir");
    QTest::addColumn<QString>("explanation");
    // The explanation says "папку" or "файл" depending on "dir"; the title quotes the entry name
    // in both cases.
    QTest::newRow("folder") << true
                            << QStringLiteral("По ссылке папку сможет открыть и скачать любой "
                                              "человек — входить в Кируно не нужно.");
    QTest::newRow("file") << false
                          << QStringLiteral("По ссылке файл сможет открыть и скачать любой "
                                            "человек — входить в Кируно не нужно.");
}

void TestShare::texts() {
    QFETCH(bool, dir);
    QFETCH(QString, explanation);
    QVariantMap entry = fileEntry();
    entry[QStringLiteral("dir")] = dir;
    ShareDialog dialog;
    dialog.setEntry(entry);
    QCOMPARE(dialog.title(), QStringLiteral("Ссылка на «Отчёт.pdf»"));
    QCOMPARE(dialog.explanation(), explanation);
}

// days is the lifetime chosen in the dialog, and hours is the lifetime the request must carry: 1 →
// 24, 7 → 168, 30 → 720. A choice of 0 days sends no expiry, shown as -1 hours.
void TestShare::create_data() {
    QTest::addColumn<int>("days");
    QTest::addColumn<int>("hours"); // -1: no expiry
    QTest::addColumn<QString>("password");
    QTest::newRow("forever, no password") << 0 << -1 << QString();
    // The password's outer spaces must reach the server unchanged, unlike a folder name in the
    // picker, which is trimmed.
    QTest::newRow("1 day, spaces kept") << 1 << 24 << QStringLiteral(" тайна ");
    QTest::newRow("7 days") << 7 << 168 << QStringLiteral("p");
    QTest::newRow("30 days") << 30 << 720 << QString();
}

void TestShare::create() {
    QFETCH(int, days);
    QFETCH(int, hours);
    QFETCH(QString, password);

    ShareDialog dialog;
    QAbstractItemModelTester tester(dialog.links(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    dialog.setEntry(fileEntry());
    // Loading first marks the dialog loaded with no links, so the reload after creating is the
    // only change that follows.
    testsupport::run(dialog.load());
    QVERIFY(dialog.loadState()->loaded());
    QVERIFY(!dialog.hasLinks());
    dialog.setDays(days);
    dialog.setPassword(password);
    QSignalSpy snacks(Messenger::instance(), &Messenger::snack);
    m_fixture->clearRequests();

    // The expiry is computed between these two readings. For the 7-day row it must lie between
    // before + 604800 s and after + 604800 s.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    testsupport::run(dialog.create());
    const QDateTime after = QDateTime::currentDateTimeUtc();

    const auto requests = m_fixture->requests();
    QCOMPARE(requests.size(), 2); // the creation, then the reload
    QCOMPARE(requests.at(0).method, QByteArray("POST"));
    const QJsonObject body = QJsonDocument::fromJson(requests.at(0).body).object();
    QCOMPARE(body.value("path").toString(), kFile);
    // "password" is always sent as a string, even when it is empty, which is the case in the rows
    // without a password.
    QVERIFY(body.value("password").isString());
    QCOMPARE(body.value("password").toString(), password);
    if (hours < 0) {
        // A link with no expiry sends a JSON null rather than leaving the key out.
        QVERIFY(body.value("expiresAt").isNull());
    } else {
        const QString sent = body.value("expiresAt").toString();
        // The expiry is sent as ISO text ending in 'Z', so it parses with milliseconds into a UTC
        // QDateTime.
        QVERIFY2(sent.endsWith(u'Z'), qPrintable(sent));
        const QDateTime expiry = QDateTime::fromString(sent, Qt::ISODateWithMs);
        QCOMPARE(expiry.timeSpec(), Qt::UTC);
        QVERIFY(expiry >= before.addSecs(qint64(hours) * 3600));
        QVERIFY(expiry <= after.addSecs(qint64(hours) * 3600));
    }
    QCOMPARE(requests.at(1).method, QByteArray("GET"));
    QCOMPARE(requests.at(1).queryValue("path"), kFile);

    QCOMPARE(urls(dialog).size(), 1);
    // The new link's URL is copied to the clipboard and starts with the server's base URL; the
    // snack text says so, with false in its second argument for a non-error.
    QCOMPARE(clipboard(), urls(dialog).first());
    QVERIFY(clipboard().startsWith(m_fixture->baseUrl()));
    QCOMPARE(snacks.size(), 1);
    QCOMPARE(snacks.first().at(0).toString(), QStringLiteral("Ссылка создана и скопирована"));
    QCOMPARE(snacks.first().at(1).toBool(), false);
    // After a successful create the password field is cleared, but the chosen lifetime is kept.
    QCOMPARE(dialog.password(), QString());
    QCOMPARE(dialog.days(), days);
    QVERIFY(!dialog.busy());
    // The reloaded record shows the password and expiry that were sent: hasPassword is true only
    // for a non-empty password, and expiresAt is valid only when hours is 0 or more.
    const ShareLink &made = dialog.links()->records().first();
    QCOMPARE(made.hasPassword, !password.isEmpty());
    QCOMPARE(made.expiresAt.isValid(), hours >= 0);
}

void TestShare::secondCreateWaitsForTheFirst() {
    ShareDialog dialog;
    dialog.setEntry(fileEntry());
    QSignalSpy busy(&dialog, &ShareDialog::busyChanged);
    // The first create is held and not run; busy turns true at once.
    auto first = dialog.create();
    QVERIFY(dialog.busy());
    // A second create while busy finishes without posting, so only one link exists in the end.
    testsupport::run(dialog.create()); // ignored while the first runs
    testsupport::run(std::move(first));
    QVERIFY(!dialog.busy());
    // busyChanged fires twice, once when busy turns on and once when it turns off; the ignored
    // call adds no signal.
    QCOMPARE(busy.size(), 2);
    QCOMPARE(urls(dialog).size(), 1);
}

void TestShare::failedCreateKeepsPassword() {
    ShareDialog dialog;
    dialog.setEntry(fileEntry());
    dialog.setDays(7);
    dialog.setPassword(QStringLiteral("секрет"));
    // The POST is refused with 403 and the server's message, which the dialog must show as is.
    m_fixture->addFault(failure("POST", 403, QStringLiteral("Публичные ссылки отключены")));
    QSignalSpy snacks(Messenger::instance(), &Messenger::snack);

    testsupport::run(dialog.create());

    QCOMPARE(snacks.size(), 1);
    QCOMPARE(snacks.first().at(0).toString(), QStringLiteral("Публичные ссылки отключены"));
    QCOMPARE(snacks.first().at(1).toBool(), true);
    // After a failure the password and days stay as entered, the clipboard is untouched, and no
    // load runs, so the dialog never becomes loaded.
    QCOMPARE(dialog.password(), QStringLiteral("секрет"));
    QCOMPARE(dialog.days(), 7);
    QVERIFY(!dialog.busy());
    QCOMPARE(clipboard(), QStringLiteral("прежнее"));
    QVERIFY(!dialog.loadState()->loaded()); // no reload after a failure
}

void TestShare::deleteAsksNothingAndReloads() {
    // Any confirmation prompt would be recorded here; an empty request list shows that deleting
    // asks nothing.
    ScriptedInteraction ui;
    const QString first = makeLink();
    const QString second = makeLink(QStringLiteral("x"));
    ShareDialog dialog;
    dialog.setEntry(fileEntry());
    testsupport::run(dialog.load());
    QCOMPARE(dialog.links()->rowCount(), 2);
    // Rows come in creation order: the second link, with a password, is row 1.
    QCOMPARE(dialog.links()->index(1).data(ShareList::IdRole).toString(), second);
    QCOMPARE(dialog.links()->index(1).data(ShareList::StatusRole).toString(),
             QStringLiteral("с паролем, бессрочно, скачиваний: 0"));
    QSignalSpy snacks(Messenger::instance(), &Messenger::snack);
    m_fixture->clearRequests();

    testsupport::run(dialog.remove(first));

    QVERIFY(ui.requests.isEmpty());
    QCOMPARE(snacks.size(), 0);
    const auto requests = m_fixture->requests();
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests.at(0).method, QByteArray("DELETE"));
    // The DELETE goes to the shares endpoint with the link id appended, and a GET reload follows
    // it.
    QCOMPARE(requests.at(0).path, QStringLiteral("/api/v1/shares/") + first);
    QCOMPARE(requests.at(1).method, QByteArray("GET"));
    QCOMPARE(dialog.links()->rowCount(), 1);
    QCOMPARE(dialog.links()->index(0).data(ShareList::IdRole).toString(), second);

    // Deleting a link that is gone already reports the server's text and keeps the list.
    testsupport::run(dialog.remove(first));
    QCOMPARE(snacks.size(), 1);
    QCOMPARE(snacks.first().at(1).toBool(), true);
    QCOMPARE(dialog.links()->rowCount(), 1);
}

void TestShare::failedLoadEmptiesList() {
    makeLink();
    ShareDialog dialog;
    dialog.setEntry(fileEntry());
    testsupport::run(dialog.load());
    QVERIFY(dialog.hasLinks());
    QSignalSpy snacks(Messenger::instance(), &Messenger::snack);

    m_fixture->addFault(failure("GET", 500, QStringLiteral("Сбой сервера")));
    testsupport::run(dialog.load());
    // A failed reload still counts as loaded, but the list is emptied and the server's text is
    // shown as an error snack.
    QVERIFY(dialog.loadState()->loaded());
    QVERIFY(!dialog.hasLinks());
    QCOMPARE(dialog.links()->rowCount(), 0);
    QCOMPARE(snacks.size(), 1);
    QCOMPARE(snacks.first().at(0).toString(), QStringLiteral("Сбой сервера"));
    QCOMPARE(snacks.first().at(1).toBool(), true);

    // The failure is shown even when the dialog has closed meanwhile.
    m_fixture->addFault(failure("GET", 500, QStringLiteral("Сбой сервера")));
    // A dialog destroyed while its load runs still reports the failure as a snack, unlike the
    // picker, which does nothing once destroyed.
    auto closing = std::make_unique<ShareDialog>();
    closing->setEntry(fileEntry());
    auto loading = closing->load();
    closing.reset();
    testsupport::run(std::move(loading));
    QCOMPARE(snacks.size(), 2);
}

void TestShare::withoutClientNothingHappens() {
    // Installed before the dialog is made and restored before the checks, so the fixture's
    // requests can be inspected signed in.
    testsupport::SignedOutSession signedOut;
    signedOut.install();
    ShareDialog dialog;
    dialog.setEntry(fileEntry());
    // Without a client, load, create and remove send nothing, the dialog never becomes loaded, and
    // busy never stays on.
    testsupport::run(dialog.load());
    testsupport::run(dialog.create());
    testsupport::run(dialog.remove(QStringLiteral("abc")));
    signedOut.restore();
    QVERIFY(!dialog.loadState()->loaded());
    QVERIFY(!dialog.busy());
    QVERIFY(m_fixture->requests().isEmpty());
}

void TestShare::view() {
    // The pattern ".*" matches every message, so any warning while the view runs fails the test.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    makeLink();
    std::unique_ptr<QQuickWindow> shown =
        m_qml->window("ShareDialogView { objectName: \"view\"; entry: ({ name: \"Отчёт.pdf\", "
                      "path: \"/Отчёт.pdf\", dir: false }) }",
                      {640, 720});
    QVERIFY(shown);
    QQuickWindow *window = shown.get();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QPointer<QObject> view = window->findChild<QObject *>(QStringLiteral("view"));
    QVERIFY(view);
    auto *dialog = view->property("controller").value<ShareDialog *>();
    QVERIFY(dialog);
    // "answer" is an invalid QVariant until something sets it.
    QVERIFY(!view->property("answer").isValid());

    // Opening the view starts its load; one link made above is expected once hasLinks turns true.
    QMetaObject::invokeMethod(view, "open");
    QTRY_VERIFY(view->property("opened").toBool());
    QTRY_VERIFY(dialog->hasLinks());
    QCOMPARE(child(view, "title")->property("text").toString(),
             QStringLiteral("Ссылка на «Отчёт.pdf»"));
    QCOMPARE(child(view, "explanation")->property("text").toString(), dialog->explanation());
    QVERIFY(!child(view, "loadingBar")->isVisible());
    QVERIFY(child(view, "linksHeading")->isVisible());
    QVERIFY(child(view, "linksDivider")->isVisible());
    QTRY_COMPARE(child(view, "linkRows")->property("count").toInt(), 1);
    const QString url = dialog->links()->records().first().url;
    QCOMPARE(child(view, "linkUrl")->property("text").toString(), url);
    QCOMPARE(child(view, "linkStatus")->property("text").toString(),
             QStringLiteral("без пароля, бессрочно, скачиваний: 0"));
    QQuickItem *password = child(view, "passwordField");
    QCOMPARE(password->property("echoMode").toInt(), 2); // TextInput.Password

    // Copying puts the row's address on the clipboard.
    QSignalSpy snacks(Messenger::instance(), &Messenger::snack);
    // Pressing the row's copy button puts that row's URL on the clipboard and sends a "Ссылка
    // скопирована" snack.
    press(child(view, "copyButton"));
    QCOMPARE(clipboard(), url);
    QCOMPARE(snacks.last().at(0).toString(), QStringLiteral("Ссылка скопирована"));

    // The lifetime box offers four choices and sets the days; typing sets the password.
    QQuickItem *lifetime = child(view, "lifetimeBox");
    // The lifetime box offers four labels, read through its textAt method, and starts at
    // "бессрочно", which matches days 0.
    QCOMPARE(lifetime->property("count").toInt(), 4);
    QCOMPARE(lifetime->property("displayText").toString(), QStringLiteral("бессрочно"));
    QStringList labels;
    for (int i = 0; i < 4; ++i) {
        QString text;
        QMetaObject::invokeMethod(lifetime, "textAt", Q_RETURN_ARG(QString, text), Q_ARG(int, i));
        labels << text;
    }
    QCOMPARE(labels, (QStringList{"бессрочно", "1 день", "7 дней", "30 дней"}));
    lifetime->forceActiveFocus();
    QTest::keyClick(window, Qt::Key_Down); // the next choice, as activated
    // Down from "бессрочно" selects "1 день", so days becomes 1.
    QCOMPARE(dialog->days(), 1);
    password->forceActiveFocus();
    // Keys typed into the focused password field reach the dialog's password.
    for (const char key : {'a', 'b', 'c'})
        QTest::keyClick(window, key);
    QCOMPARE(dialog->password(), QStringLiteral("abc"));

    // Creating disables the button until the reload is in; then the field is empty again.
    QQuickItem *create = child(view, "createButton");
    // Clicking makes the dialog busy at once and disables the button until the create and reload
    // are done.
    click(create);
    QVERIFY(dialog->busy());
    QVERIFY(!create->isEnabled());
    QTRY_VERIFY(!dialog->busy());
    QVERIFY(create->isEnabled());
    // After the reload there are two rows, the password field is empty again, and days stays 1.
    QTRY_COMPARE(child(view, "linkRows")->property("count").toInt(), 2);
    QCOMPARE(password->property("text").toString(), QString());
    QCOMPARE(dialog->days(), 1);

    // Deleting from a row asks nothing.
    press(child(view, "unlinkButton"));
    QTRY_COMPARE(child(view, "linkRows")->property("count").toInt(), 1);

    // Done hides the view; the test polls until "visible" turns false.
    click(child(view, "doneButton"));
    QTRY_VERIFY(!view->property("visible").toBool());
}

QTEST_MAIN(TestShare)
#include "test_share.moc"
