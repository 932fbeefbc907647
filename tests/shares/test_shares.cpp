// "Мои ссылки" against the in-process reference server: loading and the empty state, copying,
// deleting after the question, opening the item's folder, and the view.
#include "apiclient.h"
#include "appsession.h"
#include "coro.h"
#include "messagebar.h"
#include "qmlharness.h"
#include "scriptedinteraction.h"
#include "shares/sharespage.h"
#include "signedin.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTest>

#include <memory>

using testsupport::child;
using testsupport::findItem;

class TestShares : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void loads();
    void loadFailsThenRetries();
    void copy();
    void remove_data();
    void remove();
    void removeFails();
    void openLocation_data();
    void openLocation();
    void viewStates_data();
    void viewStates();

private:
    ShareLink share(const QString &path, const QString &password = {},
                    const QDateTime &expires = {});
    std::unique_ptr<SharesPage> loadedPage();

    testsupport::SignedIn m_fixture;
    std::unique_ptr<testsupport::QmlHarness> m_qml;
    std::unique_ptr<ScriptedInteraction> m_ui;
    std::unique_ptr<testsupport::MessageBar> m_snacks;
};

void TestShares::initTestCase() {
    // The signed-in fixture and the QML harness are made once and live until cleanupTestCase.
    QVERIFY(m_fixture.start());
    m_qml = std::make_unique<testsupport::QmlHarness>();
}

void TestShares::init() {
    // Removes every share left by an earlier test, then rebuilds the same drive contents each
    // time.
    const QList<ShareLink> links = testsupport::run(m_fixture.client()->shares());
    for (const ShareLink &link : links)
        testsupport::run(m_fixture.client()->deleteShare(link.id));
    QVERIFY(m_fixture.emptyDrive());
    m_fixture.makeDir(QStringLiteral("/Отпуск"));
    m_fixture.write(QStringLiteral("/Отпуск/море.jpg"), "jpeg");
    m_fixture.write(QStringLiteral("/Документы/отчёт.pdf"), "pdf");
    m_fixture->clearFaults();
    // Clears faults and the request log so counts in a test see only its own traffic.
    m_fixture->clearRequests();
    // A new scripted interaction and message bar for each test; the interaction is dropped again
    // in cleanup.
    m_ui = std::make_unique<ScriptedInteraction>();
    m_snacks = std::make_unique<testsupport::MessageBar>();
}

void TestShares::cleanup() {
    m_ui.reset();
}

void TestShares::cleanupTestCase() {
    m_qml.reset();
    m_fixture.tearDown();
}

ShareLink TestShares::share(const QString &path, const QString &password,
                            const QDateTime &expires) {
    // The helper takes the password before the expiry, while createShare takes the expiry before
    // the password.
    return testsupport::run(m_fixture.client()->createShare(path, expires, password));
}

std::unique_ptr<SharesPage> TestShares::loadedPage() {
    auto page = std::make_unique<SharesPage>();
    testsupport::run(page->load());
    // Clears the log after the first load, so checks count only requests made by the action under
    // test.
    m_fixture->clearRequests();
    return page;
}

void TestShares::loads() {
    auto empty = std::make_unique<SharesPage>();
    testsupport::run(empty->load());
    // With no shares at all, loading ends in the Empty state.
    QCOMPARE(empty->loadState()->status(), LoadState::Empty);

    const QDateTime expires(QDate(2031, 3, 5), QTime(12, 0));
    const ShareLink folder = share(QStringLiteral("/Отпуск"), QStringLiteral("пароль"), expires);
    const ShareLink file = share(QStringLiteral("/Документы/отчёт.pdf"));
    SharesPage page;
    // The tester checks that the model's signals and rows stay consistent while the page loads.
    QAbstractItemModelTester tester(page.items());
    testsupport::run(page.load());
    // The list is requested with no query string.
    QCOMPARE(m_fixture.requests("GET", QStringLiteral("/api/v1/shares")).last().rawQuery,
             QByteArray());
    QCOMPARE(page.loadState()->status(), LoadState::Ready);
    ShareList *items = page.items();
    QCOMPARE(items->rowCount(), 2);
    const QModelIndex f = items->index(items->rowOf(folder.id));
    QCOMPARE(items->data(f, ShareList::NameRole).toString(), QStringLiteral("Отпуск"));
    // The subtitle is the URL, a newline, then the status: password, expiry date as dd.MM.yyyy and
    // the download count.
    QCOMPARE(items->data(f, ShareList::SubtitleRole).toString(),
             folder.url + QStringLiteral("\nс паролем, до 05.03.2031, скачиваний: 0"));
    QCOMPARE(items->data(f, ShareList::EntryRole).toMap().value("dir").toBool(), true);
    const QModelIndex d = items->index(items->rowOf(file.id));
    // A share without password or expiry reads as such in the status.
    QCOMPARE(items->data(d, ShareList::StatusRole).toString(),
             QStringLiteral("без пароля, бессрочно, скачиваний: 0"));
    QCOMPARE(items->data(d, ShareList::UrlRole).toString(), file.url);
    QCOMPARE(items->data(d, ShareList::EntryRole).toMap().value("name").toString(),
             QStringLiteral("отчёт.pdf"));
}

void TestShares::loadFailsThenRetries() {
    share(QStringLiteral("/Отпуск"));
    SharesPage page;
    m_fixture.failNext("GET", QStringLiteral("/api/v1/shares"));
    testsupport::run(page.load());
    QCOMPARE(page.loadState()->status(), LoadState::Failed);
    // The failed first load shows the server failure text as the page error.
    QCOMPARE(page.loadState()->error(), QStringLiteral("Сбой на сервере"));
    testsupport::run(page.load());
    QCOMPARE(page.loadState()->status(), LoadState::Ready);
    // A failed reload keeps the list and says nothing.
    m_fixture.failNext("GET", QStringLiteral("/api/v1/shares"));
    testsupport::run(page.load());
    // A failure after a successful load leaves the state Ready, keeps the one row and shows no
    // snack.
    QCOMPARE(page.loadState()->status(), LoadState::Ready);
    QCOMPARE(page.items()->rowCount(), 1);
    QVERIFY(m_snacks->isEmpty());
}

void TestShares::copy() {
    const ShareLink link = share(QStringLiteral("/Отпуск/море.jpg"));
    auto page = loadedPage();
    // Empties the clipboard first, so the check below proves copy wrote the URL.
    QGuiApplication::clipboard()->setText(QString());
    page->copy(link.id);
    QCOMPARE(QGuiApplication::clipboard()->text(), link.url);
    QCOMPARE(m_snacks->shown(),
             (QList<QPair<QString, bool>>{{QStringLiteral("Ссылка скопирована"), false}}));
    // Copying uses the URL already in the model and makes no request.
    QVERIFY(m_fixture->requests().isEmpty());
}

void TestShares::remove_data() {
    QTest::addColumn<bool>("confirmed");
    QTest::newRow("confirmed") << true;
    QTest::newRow("cancelled") << false;
}

void TestShares::remove() {
    QFETCH(bool, confirmed);
    const ShareLink gone = share(QStringLiteral("/Отпуск"));
    share(QStringLiteral("/Документы/отчёт.pdf"));
    auto page = loadedPage();
    // The scripted answer to the confirmation question, taken from this row.
    m_ui->confirmAnswers = {confirmed};
    testsupport::run(page->remove(gone.id));
    const auto *asked = m_ui->last(QStringLiteral("confirm"));
    QVERIFY(asked);
    QCOMPARE(asked->text(QStringLiteral("title")), QStringLiteral("Удалить ссылку?"));
    QCOMPARE(asked->text(QStringLiteral("message")),
             QStringLiteral("Люди, у которых она есть, больше не смогут открыть «Отпуск»."));
    QCOMPARE(asked->text(QStringLiteral("confirmLabel")), QStringLiteral("Удалить"));
    // The question is marked as dangerous.
    QVERIFY(asked->value(QStringLiteral("danger")).toBool());
    if (!confirmed) {
        QVERIFY(m_fixture->requests().isEmpty());
        QCOMPARE(page->items()->rowCount(), 2);
        QVERIFY(m_snacks->isEmpty());
        // A declined question sends nothing and changes nothing.
        return;
    }
    // A confirmed removal sends one DELETE, shows a snack, reloads the list once and leaves one
    // share on the server.
    QCOMPARE(m_fixture.count("DELETE", QStringLiteral("/api/v1/shares/") + gone.id), 1);
    QCOMPARE(m_snacks->shown(),
             (QList<QPair<QString, bool>>{{QStringLiteral("Ссылка удалена"), false}}));
    QCOMPARE(m_fixture.count("GET", QStringLiteral("/api/v1/shares")), 1);
    QCOMPARE(page->items()->rowCount(), 1);
    QCOMPARE(page->items()->rowOf(gone.id), -1);
    QCOMPARE(testsupport::run(m_fixture.client()->shares()).size(), 1);
}

void TestShares::removeFails() {
    const ShareLink link = share(QStringLiteral("/Отпуск"));
    auto page = loadedPage();
    // Two answers, because remove is called twice in this test.
    m_ui->confirmAnswers = {true, true};
    // The path is given without the id, yet the delete of this share must fail.
    m_fixture.failNext("DELETE", QStringLiteral("/api/v1/shares/"));
    testsupport::run(page->remove(link.id));
    QCOMPARE(m_snacks->shown(),
             (QList<QPair<QString, bool>>{{QStringLiteral("Сбой на сервере"), true}}));
    QCOMPARE(page->items()->rowCount(), 1);
    // After a failed delete the list is kept and not reloaded.
    QCOMPARE(m_fixture.count("GET", QStringLiteral("/api/v1/shares")), 0);

    // Deleted, then the reload fails: the link is not shown as if it still worked.
    m_snacks->clear();
    m_fixture.failNext("GET", QStringLiteral("/api/v1/shares"));
    testsupport::run(page->remove(link.id));
    QCOMPARE(m_snacks->shown(),
             (QList<QPair<QString, bool>>{{QStringLiteral("Ссылка удалена"), false}}));
    // The delete succeeded but the reload failed, so the row is dropped and the state becomes
    // Empty instead of showing the deleted link.
    QCOMPARE(page->items()->rowCount(), 0);
    QCOMPARE(page->loadState()->status(), LoadState::Empty);
}

void TestShares::openLocation_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("folder");
    // A file opens its parent folder, a file at the top opens /, and a folder opens itself.
    QTest::newRow("a file: its folder") << "/Документы/отчёт.pdf"
                                        << "/Документы";
    QTest::newRow("a file at the top") << "/top.txt"
                                       << "/";
    QTest::newRow("a folder: itself") << "/Отпуск"
                                      << "/Отпуск";
}

void TestShares::openLocation() {
    QFETCH(QString, path);
    QFETCH(QString, folder);
    // Written here so the row for a file at the top has something to share.
    m_fixture.write(QStringLiteral("/top.txt"), "t");
    const ShareLink link = share(path);
    auto page = loadedPage();
    testsupport::run(page->openLocation(link.id));
    const auto *shown = m_ui->last(QStringLiteral("FolderPageView"));
    QVERIFY(shown);
    QCOMPARE(shown->presentation, Interaction::Presentation::Screen);
    QCOMPARE(shown->text(QStringLiteral("path")), folder);
    // The folder opens as a full screen and not as the root.
    QVERIFY(!shown->value(QStringLiteral("root")).toBool());
}

void TestShares::viewStates_data() {
    QTest::addColumn<QString>("body");
    QTest::newRow("error") << "errorBody";
    QTest::newRow("empty") << "emptyBody";
    QTest::newRow("list") << "shareList";
}

void TestShares::viewStates() {
    QFETCH(QString, body);
    // Any warning at all while the view is built or used fails the test.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    ShareLink file;
    if (body == u"shareList") {
        share(QStringLiteral("/Отпуск"));
        file = share(QStringLiteral("/Документы/отчёт.pdf"));
    }
    // Only the error row makes the first list request fail.
    if (body == u"errorBody") m_fixture.failNext("GET", QStringLiteral("/api/v1/shares"));

    QQuickWindow window;
    std::unique_ptr<QObject> view = m_qml->create(
        QStringLiteral("SharesPageView"),
        {{QStringLiteral("width"), 800.0}, {QStringLiteral("height"), 600.0}}, window, {800, 600});
    QVERIFY(view);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The view exposes its SharesPage as controller, used below to find rows and watch busy.
    auto *page = view->property("controller").value<SharesPage *>();
    QCOMPARE(child(view.get(), "title")->property("text").toString(), QStringLiteral("Мои ссылки"));
    QQuickItem *loader = child(view.get(), "bodyLoader");
    // The body loads asynchronously; its objectName must match the row's name.
    QTRY_COMPARE(loader->property("item").value<QQuickItem *>()->objectName(), body);
    if (body == u"errorBody")
        QCOMPARE(child(view.get(), "errorView")->property("message").toString(),
                 QStringLiteral("Сбой на сервере"));
    if (body == u"emptyBody") {
        QCOMPARE(child(view.get(), "emptyState")->property("title").toString(),
                 QStringLiteral("Вы ещё ничем не поделились"));
        QCOMPARE(child(view.get(), "emptyState")->property("message").toString(),
                 QStringLiteral("Откройте меню файла или папки и выберите «Поделиться ссылкой»."));
    }
    // Only the list row goes on to the keyboard and accessibility checks.
    if (body != u"shareList") return;

    auto *list = child(view.get(), "shareList");
    QTRY_COMPARE(list->property("count").toInt(), 2);
    // The keyboard: Ctrl+C copies the current link, Enter opens its folder, Delete asks.
    list->setProperty("currentIndex", page->items()->rowOf(file.id));
    // The focus target must have active focus to receive the key events below.
    view->property("focusTarget").value<QQuickItem *>()->forceActiveFocus();
    QGuiApplication::clipboard()->setText(QString());
    QTest::keySequence(&window, QKeySequence::Copy);
    QTRY_COMPARE(QGuiApplication::clipboard()->text(), file.url);
    QTest::keyClick(&window, Qt::Key_Return);
    QTRY_COMPARE(m_ui->count(QStringLiteral("FolderPageView")), 1);
    QCOMPARE(m_ui->last(QStringLiteral("FolderPageView"))->text(QStringLiteral("path")),
             QStringLiteral("/Документы"));
    // Declines the question, so the row stays for the accessibility checks.
    m_ui->confirmAnswers = {false};
    QTest::keyClick(&window, Qt::Key_Delete);
    QTRY_COMPARE(m_ui->count(QStringLiteral("confirm")), 1);
    QCOMPARE(m_ui->last(QStringLiteral("confirm"))->text(QStringLiteral("message")),
             QStringLiteral("Люди, у которых она есть, больше не смогут открыть «отчёт.pdf»."));

    // A screen reader names the row and its buttons and presses them.
    QAccessible::setActive(true);
    QQuickItem *row = list->property("currentItem").value<QQuickItem *>();
    QAccessibleInterface *rowAccess = QAccessible::queryAccessibleInterface(row);
    QCOMPARE(rowAccess->text(QAccessible::Name), QStringLiteral("отчёт.pdf"));
    // Pressing the row opens its folder, the second opening after the Enter key.
    rowAccess->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTRY_COMPARE(m_ui->count(QStringLiteral("FolderPageView")), 2);
    QAccessibleInterface *copy =
        QAccessible::queryAccessibleInterface(findItem(row, QStringLiteral("copyButton")));
    QCOMPARE(copy->text(QAccessible::Name), QStringLiteral("Копировать ссылку"));
    QAccessibleInterface *unlink =
        QAccessible::queryAccessibleInterface(findItem(row, QStringLiteral("unlinkButton")));
    QCOMPARE(unlink->text(QAccessible::Name), QStringLiteral("Удалить ссылку"));
    m_ui->confirmAnswers = {true};
    // This time the question is confirmed, so the link is removed.
    unlink->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTRY_COMPARE(list->property("count").toInt(), 1);
    // Waits until the page is idle, so no request is still running when the test ends.
    QTRY_VERIFY(!page->loadState()->busy());
    // Turns accessibility off again, since setActive(true) was called above.
    QAccessible::setActive(false);
}

QTEST_MAIN(TestShares)
#include "test_shares.moc"
