// The administration tabs against the in-process reference server, signed in as an
// administrator: counters and facts, accounts and their dialog, settings, the activity log and
// device sessions, and the server's refusal of every administrative call to a plain user.
#include "admin/activitytab.h"
#include "admin/adminpage.h"
#include "admin/adminquota.h"
#include "admin/overviewtab.h"
#include "admin/sessionstab.h"
#include "admin/settingstab.h"
#include "admin/userdialog.h"
#include "admin/userstab.h"
#include "apiclient.h"
#include "appsession.h"
#include "async.h"
#include "coro.h"
#include "formatting.h"
#include "messagebar.h"
#include "qmlharness.h"
#include "scriptedinteraction.h"
#include "signedin.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <memory>

using testsupport::child;

namespace {

// Bytes in one gibibyte (2^30). Quotas in the rows below are built from it, e.g. kGib * 3 / 2 =
// 1610612736 bytes for "1.5".
constexpr qint64 kGib = 1073741824;

// Reads a recorded request body as a JSON object. A body that is not a JSON object gives an empty
// object, so later value() lookups come back undefined and the comparisons fail instead of
// crashing.
QJsonObject bodyOf(const devserver::RecordedRequest &request) {
    return QJsonDocument::fromJson(request.body).object();
}

// Fills a real dialog as the user would and saves it; the dialog's answer.
QCoro::Task<QVariant> fillAndSave(QVariantMap properties, QVariantMap fields) {
    // The hook builds its own controller rather than using the view's. When the tab opens the
    // dialog for a new account, the properties carry no "user", so setUser receives an empty map.
    UserDialog dialog;
    dialog.setUser(properties.value(QStringLiteral("user")).toMap());
    // Each field is set by its property name, so the keys must match UserDialog's property names.
    // Qt stores an unknown name as a dynamic property without complaint, and the dialog would then
    // simply never see that field.
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        dialog.setProperty(it.key().toUtf8().constData(), it.value());
    // The save's outcome becomes the dialog's answer to the tab that opened it.
    // dialogAnswerReloads relies on a true answer triggering the reload.
    const bool saved = co_await dialog.save();
    co_return QVariant(saved);
}

// The texts a person sees under root: shown and not transparent, with every parent.
QStringList shownTexts(QQuickItem *root) {
    QStringList out;
    // Recursion stops at a hidden or fully transparent item, so nothing beneath a faded-out parent
    // counts as shown, whatever its own flags say.
    if (!root || !root->isVisible() || root->opacity() <= 0) return out;
    // The check is by class name, so only Text-based items contribute. Other items that display
    // text are ignored.
    if (root->inherits("QQuickText")) out.append(root->property("text").toString());
    for (QQuickItem *item : root->childItems())
        out += shownTexts(item);
    return out;
}

// The text fields under root, in no particular order.
QList<QQuickItem *> textFields(QQuickItem *root) {
    // Visibility is not checked here. filledFieldsKeepTheirNames checks it separately for each
    // field found.
    QList<QQuickItem *> out;
    if (!root) return out;
    // Matches TextField controls by class name. The order follows child order depth-first, so
    // callers compare contents rather than positions.
    if (root->inherits("QQuickTextField")) out.append(root);
    for (QQuickItem *item : root->childItems())
        out += textFields(item);
    return out;
}

// The dialog filled and saved, then closed at once while its save is still on its way.
QCoro::Task<QVariant> closeWhileSaving(QVariantMap properties, QVariantMap fields) {
    // The dialog is on the heap so it can be destroyed in the middle of its own save.
    auto dialog = std::make_unique<UserDialog>();
    // Passes the "saves" entry from the view's properties on to the dialog together with the typed
    // fields. The test expects the tab to still learn the outcome after this dialog is gone.
    fields.insert(QStringLiteral("saves"), properties.value(QStringLiteral("saves")));
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        dialog->setProperty(it.key().toUtf8().constData(), it.value());
    // submit starts the save without waiting for it. busy() must already be true, otherwise qFatal
    // stops the whole run, because the rest of the test would prove nothing.
    dialog->submit();
    if (!dialog->busy()) qFatal("the save did not start");
    // Destroys the dialog while the POST is held back by the stall fault set up in
    // saveEndingAfterDialogClosed.
    dialog.reset();
    // Answers false, like a cancelled dialog. Any reload or message the test then sees must
    // therefore come from the save itself, not from the dialog's answer.
    co_return QVariant(false);
}

} // namespace

// QtTest fixture. Each private slot is one test, and a slot ending in _data supplies its rows. One
// server signed in as "admin" lives for the whole case, while init() rebuilds the scripted UI and
// message bar and trims the accounts before every test, so no test depends on another's leftovers.
class TestAdmin : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void counterPlurals_data();
    void counterPlurals();
    void computerLine_data();
    void computerLine();
    void overviewLoadsAndCopies();
    void quotaFieldText_data();
    void quotaFieldText();
    void quotaParse_data();
    void quotaParse();
    void createSendsQuota_data();
    void createSendsQuota();
    void editSends_data();
    void editSends();
    void refusedQuotaSendsNothing_data();
    void refusedQuotaSendsNothing();
    void saveFailureStaysInDialog();
    void dialogAnswerReloads_data();
    void dialogAnswerReloads();
    void saveEndingAfterDialogClosed_data();
    void saveEndingAfterDialogClosed();
    void usageBar_data();
    void usageBar();
    void ownRowOnlyEdits();
    void toggle();
    void deleteKeepsFiles_data();
    void deleteKeepsFiles();
    void settingsSave_data();
    void settingsSave();
    void settingsUneditedQuotaUnchanged();
    void settingsQuotaEdits_data();
    void settingsQuotaEdits();
    void settingsRefusedQuota();
    void settingsSwitchesSendNothingUntilSaved();
    void settingsSaveRefreshesSession();
    void activityRows_data();
    void activityRows();
    void activityLoads();
    void sessionRows_data();
    void sessionRows();
    void sessionsRevoke();
    void forbiddenToPlainUser_data();
    void forbiddenToPlainUser();
    void tabsWrap();
    void pageSwitchesTabsByKeys();
    void dialogRefusesQuotaInView();
    void filledFieldsKeepTheirNames_data();
    void filledFieldsKeepTheirNames();

private:
    // Creates an account through the API and clears the recorded requests, so the creating POST
    // never shows up in a test's counts.
    User createUser(const QString &login, qint64 quota = 0);
    // Counts GETs of the account list since the last clearRequests. Tests use it to tell whether a
    // tab reloaded after an action.
    int usersLoads() const { return m_fixture.count("GET", QStringLiteral("/api/v1/admin/users")); }

    // Server plus signed-in session for the whole case. operator-> reaches the server (faults,
    // request log, base URL), while requests(), count() and failNext() read or steer its traffic.
    testsupport::SignedIn m_fixture;
    // Created once in initTestCase and destroyed in cleanupTestCase before the fixture is torn
    // down.
    std::unique_ptr<testsupport::QmlHarness> m_qml;
    // Recreated in init so hooks, scripted answers and dialog counts never leak from one test into
    // the next.
    std::unique_ptr<ScriptedInteraction> m_ui;
    // Recreated in init. snacks() returns every message shown so far as (text, error flag), in the
    // order shown.
    std::unique_ptr<testsupport::MessageBar> m_snacks;
    QList<QPair<QString, bool>> snacks() const { return m_snacks->shown(); }
};

void TestAdmin::initTestCase() {
    // The administrator's credentials must be set before start(), which signs in with them.
    m_fixture.account.login = QStringLiteral("admin");
    m_fixture.account.password = QStringLiteral("admin");
    QVERIFY(m_fixture.start());
    // A non-null user confirms the sign-in succeeded before any test touches admin calls.
    QVERIFY(m_fixture.session()->user());
    m_qml = std::make_unique<testsupport::QmlHarness>();
}

// Runs before every test row, so each row starts from the same two accounts, no faults and an
// empty request log.
void TestAdmin::init() {
    // Every account but the two of the server's start goes.
    const QList<User> users = testsupport::run(m_fixture.client()->adminUsers());
    // Deletes every account except the two the server starts with. This keeps rowCount checks and
    // the count of 2 in pageSwitchesTabsByKeys stable.
    for (const User &user : users)
        if (user.username != u"admin" && user.username != u"demo")
            testsupport::run(m_fixture.client()->adminDeleteUser(user.id, false));
    // Faults left over from a previous test (failNext, addFault) would otherwise hit this test's
    // first requests.
    m_fixture->clearFaults();
    // Clears the log only after the deletes above, so those DELETEs do not count toward the test's
    // own requests.
    m_fixture->clearRequests();
    m_ui = std::make_unique<ScriptedInteraction>();
    m_snacks = std::make_unique<testsupport::MessageBar>();
}

// Only the scripted UI is dropped here. The message bar survives until the next init replaces it.
void TestAdmin::cleanup() {
    m_ui.reset();
}

void TestAdmin::cleanupTestCase() {
    // The QML harness goes before the server and session it may still reference.
    m_qml.reset();
    m_fixture.tearDown();
}

// Every account made this way has password "secret", display name "Имя " + login and role "user".
// deleteKeepsFiles relies on that name in its title, "Удалить Имя doomed?".
User TestAdmin::createUser(const QString &login, qint64 quota) {
    const User user = testsupport::run(m_fixture.client()->adminCreateUser(
        login, QStringLiteral("secret"), QStringLiteral("Имя ") + login, QStringLiteral("user"),
        quota));
    m_fixture->clearRequests();
    return user;
}

// The same rule for every counter: one, few, many by the last two digits.
void TestAdmin::counterPlurals_data() {
    // "form" indexes a word's three forms: 0 one, 1 few, 2 many. Worked cases: 21 ends in 21, so
    // form 0. 22 gives form 1. 11 and 111 both end in 11, so form 2.
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("form");
    QTest::newRow("1") << 1 << 0;
    QTest::newRow("2") << 2 << 1;
    QTest::newRow("5") << 5 << 2;
    QTest::newRow("11") << 11 << 2;
    QTest::newRow("21") << 21 << 0;
    QTest::newRow("22") << 22 << 1;
    QTest::newRow("111") << 111 << 2;
}

void TestAdmin::counterPlurals() {
    QFETCH(int, n);
    QFETCH(int, form);
    // Every counter gets n. Trash alone gets 1536 bytes, because its tile shows a size rather than
    // a count.
    const QJsonObject json{{"users", n},
                           {"sessions", n},
                           {"shares", n},
                           {"storage", QJsonObject{{"files", n}, {"folders", n}, {"trash", 1536}}}};
    // Six tiles are expected in a fixed order: files, folders, users, devices, trash, links. The
    // forms list below must follow the same order.
    const QVariantList tiles = OverviewTab::counters(AdminStats::fromJson(json));
    // The empty entry at index 4 stands for the trash tile, which is checked separately and never
    // indexed.
    const QList<QStringList> forms{
        {"файл", "файла", "файлов"},
        {"папка", "папки", "папок"},
        {"пользователь", "пользователя", "пользователей"},
        {"устройство", "устройства", "устройств"},
        {},
        {"ссылка", "ссылки", "ссылок"},
    };
    QCOMPARE(tiles.size(), 6);
    for (int i = 0; i < 6; ++i) {
        const QVariantMap tile = tiles.at(i).toMap();
        // The trash tile's value is the formatted byte size, and its label does not change with n.
        if (i == 4) {
            QCOMPARE(tile.value("value").toString(), fmtSize(1536));
            QCOMPARE(tile.value("label").toString(), QStringLiteral("в корзинах"));
            continue;
        }
        QCOMPARE(tile.value("value").toString(), QString::number(n));
        QCOMPARE(tile.value("label").toString(), forms.at(i).at(form));
    }
}

void TestAdmin::computerLine_data() {
    // The core count follows the same plural rule: 1 ядро, 3 ядра, 8 ядер.
    QTest::addColumn<int>("cpus");
    QTest::addColumn<QString>("expected");
    QTest::newRow("1") << 1 << "nas (Debian 12/x86_64, 1 ядро)";
    QTest::newRow("3") << 3 << "nas (Debian 12/x86_64, 3 ядра)";
    QTest::newRow("8") << 8 << "nas (Debian 12/x86_64, 8 ядер)";
}

void TestAdmin::computerLine() {
    QFETCH(int, cpus);
    QFETCH(QString, expected);
    // Only the host facts are given. computerLine is expected to read just these four fields.
    const AdminStats stats = AdminStats::fromJson(
        {{"hostname", "nas"}, {"os", "Debian 12"}, {"arch", "x86_64"}, {"cpus", cpus}});
    QCOMPARE(OverviewTab::computerLine(stats), expected);
}

void TestAdmin::overviewLoadsAndCopies() {
    OverviewTab overview;
    QSignalSpy changed(&overview, &OverviewTab::statsChanged);
    // Loads from the real in-process server. Nothing here is mocked.
    testsupport::run(overview.load());
    QCOMPARE(overview.loadState()->status(), LoadState::Ready);
    // Exactly one statsChanged per successful load.
    QCOMPARE(changed.size(), 1);
    const AdminStats &stats = overview.stats();
    QVERIFY(stats.diskTotal() > 0);
    // The caption is built from three sizes: free disk, total disk and storage used by the files.
    QCOMPARE(overview.diskCaption(), QStringLiteral("Свободно ") + fmtSize(stats.diskFree()) +
                                         QStringLiteral(" из ") + fmtSize(stats.diskTotal()) +
                                         QStringLiteral(". Файлы Кируно занимают ") +
                                         fmtSize(stats.storageUsed()) + u'.');
    // With the server giving no other address, the only URL listed is the fixture's base URL.
    QCOMPARE(overview.urls(), QStringList{m_fixture->baseUrl()});
    const QVariantList facts = overview.facts();
    // Six facts in a fixed order. Index 5 is video previews and index 2 is uptime. The expected
    // text at index 5 is what this test server's stats produce.
    QCOMPARE(facts.size(), 6);
    QCOMPARE(facts.at(5).toMap().value("label").toString(), QStringLiteral("Превью видео"));
    QCOMPARE(facts.at(5).toMap().value("value").toString(),
             QStringLiteral("выключены — установите ffmpeg"));
    QCOMPARE(facts.at(2).toMap().value("value").toString(), fmtDuration(stats.uptime()));

    // Copying puts the address on the system clipboard and shows a non-error message.
    overview.copyAddress(m_fixture->baseUrl());
    QCOMPARE(QGuiApplication::clipboard()->text(), m_fixture->baseUrl());
    QCOMPARE(snacks().last(), qMakePair(QStringLiteral("Адрес скопирован"), false));

    // A failed reload keeps the statistics.
    m_fixture.failNext({}, QStringLiteral("/api/v1/admin/stats"));
    testsupport::run(overview.load());
    // The status stays Ready rather than switching to an error, and the previous data is kept.
    QCOMPARE(overview.loadState()->status(), LoadState::Ready);
    QCOMPARE(overview.urls(), QStringList{m_fixture->baseUrl()});
}

void TestAdmin::quotaFieldText_data() {
    // One decimal at most, trailing ".0" dropped. Worked cases: 1.23 GiB (1320702444 bytes) shows
    // "1.2". kGib / 25 = 42949672 bytes is about 0.04 GiB, which rounds to "0".
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << qint64(0) << "0";
    QTest::newRow("10 GiB") << 10 * kGib << "10";
    QTest::newRow("1.5 GiB") << kGib * 3 / 2 << "1.5";
    QTest::newRow("1.23 GiB shows rounded") << qint64(std::llround(1.23 * kGib)) << "1.2";
    QTest::newRow("100 GiB keeps its zeros") << 100 * kGib << "100";
    QTest::newRow("below 0.05 GiB") << kGib / 25 << "0";
}

void TestAdmin::quotaFieldText() {
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(AdminQuota::fieldText(bytes), text);
}

void TestAdmin::quotaParse_data() {
    // accepted means parse() gave a value and error() is empty; the two must agree. Empty, letters
    // and negative text all count as 0 (no limit) rather than an error. Infinity and NaN are
    // refused. "1e400" overflows a double to infinity. "1e12" GiB is about 1.07e21 bytes, beyond
    // qint64's roughly 9.22e18.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<qint64>("bytes");
    QTest::newRow("comma") << "1,5" << true << kGib * 3 / 2;
    QTest::newRow("point") << "1.5" << true << kGib * 3 / 2;
    QTest::newRow("spaces") << " 2 " << true << 2 * kGib;
    QTest::newRow("empty") << "" << true << qint64(0);
    QTest::newRow("letters") << "много" << true << qint64(0);
    QTest::newRow("negative") << "-3" << true << qint64(0);
    QTest::newRow("inf") << "inf" << false << qint64(0);
    QTest::newRow("-inf") << "-inf" << false << qint64(0);
    QTest::newRow("Infinity") << "Infinity" << false << qint64(0);
    QTest::newRow("nan") << "nan" << false << qint64(0);
    QTest::newRow("NaN") << "NaN" << false << qint64(0);
    QTest::newRow("overflows to infinity") << "1e400" << false << qint64(0);
    QTest::newRow("beyond a byte count") << "1e12" << false << qint64(0);
}

void TestAdmin::quotaParse() {
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QFETCH(qint64, bytes);
    const std::optional<qint64> parsed = AdminQuota::parse(text);
    QCOMPARE(parsed.has_value(), accepted);
    QCOMPARE(AdminQuota::error(text).isEmpty(), accepted);
    // The byte value is only meaningful for accepted text.
    if (accepted) QCOMPARE(*parsed, bytes);
}

// A new account: every field as typed (the password untrimmed), the quota in bytes.
void TestAdmin::createSendsQuota_data() {
    QTest::addColumn<QString>("quota");
    QTest::addColumn<qint64>("bytes");
    QTest::newRow("comma") << "1,5" << kGib * 3 / 2;
    QTest::newRow("point") << "1.5" << kGib * 3 / 2;
    QTest::newRow("empty") << "" << qint64(0);
    QTest::newRow("letters") << "abc" << qint64(0);
    QTest::newRow("negative") << "-1" << qint64(0);
}

void TestAdmin::createSendsQuota() {
    QFETCH(QString, quota);
    QFETCH(qint64, bytes);
    UserDialog dialog;
    // A dialog without a user is in creating mode and opens with quota "0" and role "user".
    QVERIFY(dialog.creating());
    QCOMPARE(dialog.title(), QStringLiteral("Новый пользователь"));
    QCOMPARE(dialog.quota(), QStringLiteral("0"));
    QCOMPARE(dialog.role(), QStringLiteral("user"));
    // Padded on purpose: username and name are expected trimmed in the request, the password sent
    // as typed.
    dialog.setUsername(QStringLiteral(" newbie "));
    dialog.setName(QStringLiteral(" Новичок "));
    dialog.setPassword(QStringLiteral(" pass word "));
    dialog.setQuota(quota);
    dialog.setRole(QStringLiteral("admin"));
    QSignalSpy saved(&dialog, &UserDialog::saved);
    // save() returns true and emits saved once on success.
    QVERIFY(testsupport::run(dialog.save()));
    QCOMPARE(saved.size(), 1);
    // One POST only, so the dialog does not retry or send twice.
    const auto posts = m_fixture.requests("POST", QStringLiteral("/api/v1/admin/users"));
    QCOMPARE(posts.size(), 1);
    const QJsonObject body = bodyOf(posts.first());
    QCOMPARE(body.value("username").toString(), QStringLiteral("newbie"));
    QCOMPARE(body.value("password").toString(), QStringLiteral(" pass word "));
    QCOMPARE(body.value("displayName").toString(), QStringLiteral("Новичок"));
    QCOMPARE(body.value("role").toString(), QStringLiteral("admin"));
    QCOMPARE(body.value("quota").toInteger(), bytes);
    // Exactly one message: the success notice, with no error before it.
    QCOMPARE(snacks(),
             (QList<QPair<QString, bool>>{{QStringLiteral("Пользователь создан"), false}}));
    QVERIFY(!dialog.busy());
}

// A quota never edited goes back to the byte; any edit is parsed, even one that ends on the
// text the field opened with (a quota below 0.05 GiB opens as "0", 1.23 GiB as "1.2"). The
// password is sent only when typed.
void TestAdmin::editSends_data() {
    QTest::addColumn<qint64>("stored");
    // Each edit is applied as a separate setQuota call, in order.
    QTest::addColumn<QStringList>("edits"); // the field's text after each edit; none: untouched
    QTest::addColumn<QString>("password");
    QTest::addColumn<qint64>("sent");
    // odd = 1320702444 bytes. An untouched field must send exactly this, although it displays
    // "1.2".
    const qint64 odd = std::llround(1.23 * kGib);
    const qint64 small = kGib / 25;
    QTest::newRow("1.23 GiB untouched") << odd << QStringList{} << "" << odd;
    QTest::newRow("below 0.05 GiB untouched") << small << QStringList{} << "" << small;
    QTest::newRow("edited") << odd << QStringList{"2"} << "" << 2 * kGib;
    QTest::newRow("edited to nothing") << odd << QStringList{" "} << "" << qint64(0);
    QTest::newRow("new password") << 10 * kGib << QStringList{} << "new secret" << 10 * kGib;
    QTest::newRow("0 typed over a small quota") << small << QStringList{"0"} << "" << qint64(0);
    // llround(1.2 * kGib) = 1288490189 bytes, different from the stored 1320702444, even though
    // the field text ends up the same.
    QTest::newRow("1.2 typed over 1.23 GiB")
        << odd << QStringList{"1.2"} << "" << std::llround(1.2 * kGib);
    // Passes through "", "1" and "1." before returning to "1.2". Any edit marks the field as
    // edited, so the parsed 1.2 GiB is sent.
    QTest::newRow("retyped to the text it opened with")
        << odd << QStringList{"", "1", "1.", "1.2"} << "" << std::llround(1.2 * kGib);
}

void TestAdmin::editSends() {
    QFETCH(qint64, stored);
    QFETCH(QStringList, edits);
    QFETCH(QString, password);
    QFETCH(qint64, sent);
    // The stored quota is written to the server first, so the dialog opens on real data.
    const User user = createUser(QStringLiteral("edited"), stored);
    UserDialog dialog;
    dialog.setUser(UserDialog::toVariant(user));
    QVERIFY(!dialog.creating());
    // When editing, the title is the account's display name.
    QCOMPARE(dialog.title(), user.displayName);
    QCOMPARE(dialog.username(), QStringLiteral("edited"));
    QCOMPARE(dialog.quota(), AdminQuota::fieldText(stored));
    // The password field opens empty. Only a typed password is sent.
    QVERIFY(dialog.password().isEmpty());
    // The trailing space must be trimmed away in the PATCH body.
    dialog.setName(QStringLiteral("Другое имя "));
    for (const QString &text : edits)
        dialog.setQuota(text);
    dialog.setPassword(password);
    QVERIFY(testsupport::run(dialog.save()));
    const auto patches =
        m_fixture.requests("PATCH", QStringLiteral("/api/v1/admin/users/") + user.id);
    QCOMPARE(patches.size(), 1);
    const QJsonObject body = bodyOf(patches.first());
    QCOMPARE(body.value("displayName").toString(), QStringLiteral("Другое имя"));
    // The role is sent unchanged even though it was not edited.
    QCOMPARE(body.value("role").toString(), QStringLiteral("user"));
    QCOMPARE(body.value("quota").toInteger(), sent);
    // The password key is present only when a password was typed.
    QCOMPARE(body.contains("password"), !password.isEmpty());
    if (!password.isEmpty()) QCOMPARE(body.value("password").toString(), password);
    QCOMPARE(snacks().last(), qMakePair(QStringLiteral("Сохранено"), false));
    // Reads the account back, so the stored quota is checked and not just the request.
    const QList<User> users = testsupport::run(m_fixture.client()->adminUsers());
    for (const User &u : users)
        if (u.id == user.id) QCOMPARE(u.quota, sent);
}

void TestAdmin::refusedQuotaSendsNothing_data() {
    // Covers both modes: "new" rows create, "edit" rows first load a freshly created account.
    QTest::addColumn<bool>("creating");
    QTest::addColumn<QString>("quota");
    QTest::newRow("new: inf") << true << "inf";
    QTest::newRow("new: nan") << true << "nan";
    QTest::newRow("edit: Infinity") << false << "Infinity";
    QTest::newRow("edit: 1e400") << false << "1e400";
}

void TestAdmin::refusedQuotaSendsNothing() {
    QFETCH(bool, creating);
    QFETCH(QString, quota);
    UserDialog dialog;
    if (!creating) dialog.setUser(UserDialog::toVariant(createUser(QStringLiteral("refused"))));
    dialog.setUsername(QStringLiteral("refused2"));
    dialog.setPassword(QStringLiteral("secret"));
    // No error before the bad text is typed.
    QVERIFY(dialog.quotaError().isEmpty());
    dialog.setQuota(quota);
    QCOMPARE(dialog.quotaError(), QStringLiteral("Введите число гигабайт"));
    QSignalSpy saved(&dialog, &UserDialog::saved);
    // save() returns false without sending anything, and saved is not emitted.
    QVERIFY(!testsupport::run(dialog.save()));
    QCOMPARE(saved.size(), 0);
    QVERIFY(!dialog.busy());
    // Checks every method under the admin prefix, so neither a POST nor a PATCH slipped out.
    // createUser cleared the log beforehand.
    QVERIFY(m_fixture.requestsUnder("", QStringLiteral("/api/v1/admin/")).isEmpty());
    // A refused quota is shown next to the field, not in the message bar.
    QVERIFY(m_snacks->isEmpty());
}

void TestAdmin::saveFailureStaysInDialog() {
    UserDialog dialog;
    // "demo" is one of the two accounts init keeps, so the server refuses a duplicate login.
    dialog.setUsername(QStringLiteral("demo"));
    dialog.setPassword(QStringLiteral("secret"));
    dialog.setName(QStringLiteral("Второй"));
    QSignalSpy saved(&dialog, &UserDialog::saved);
    QVERIFY(!testsupport::run(dialog.save()));
    QCOMPARE(saved.size(), 0);
    // The server's refusal lands in the dialog's own error, and the message bar stays empty.
    QCOMPARE(dialog.error(), QStringLiteral("Пользователь с таким логином уже существует"));
    QVERIFY(!dialog.busy());
    // Typed fields survive the failure, so the user can correct just the login.
    QCOMPARE(dialog.name(), QStringLiteral("Второй"));
    QVERIFY(m_snacks->isEmpty());
    // A later save that succeeds clears the error.
    dialog.setUsername(QStringLiteral("second"));
    QVERIFY(testsupport::run(dialog.save()));
    QVERIFY(dialog.error().isEmpty());
}

// The list is loaded again only when the dialog saved.
void TestAdmin::dialogAnswerReloads_data() {
    QTest::addColumn<bool>("save");
    QTest::newRow("cancelled") << false;
    QTest::newRow("saved") << true;
}

void TestAdmin::dialogAnswerReloads() {
    QFETCH(bool, save);
    UsersTab users;
    // Checks that the account model's reset signals stay consistent while the tab loads and
    // reloads.
    QAbstractItemModelTester tester(users.accounts());
    testsupport::run(users.load());
    const int before = users.accounts()->rowCount();
    // Clears the log after the first load, so usersLoads counts only the reload after the dialog.
    m_fixture->clearRequests();
    if (save) {
        const QVariantMap fields{{"username", "added"}, {"password", "secret"}, {"name", "Новый"}};
        // The hook stands in for the QML dialog. In the cancelled row no hook is set, and the test
        // expects neither a reload nor a new row.
        m_ui->hooks[QStringLiteral("UserDialogView")] = [fields](QVariantMap properties) {
            return fillAndSave(properties, fields);
        };
    }
    testsupport::run(users.edit(std::nullopt));
    QCOMPARE(m_ui->count(QStringLiteral("UserDialogView")), 1);
    // Opening for a new account passes no "user" property to the view.
    QVERIFY(!m_ui->last(QStringLiteral("UserDialogView"))->properties.contains("user"));
    QCOMPARE(usersLoads(), save ? 1 : 0);
    QCOMPARE(users.accounts()->rowCount(), before + (save ? 1 : 0));
}

// Closing the dialog does not stop its save: a stored account reloads the list, a refusal
// goes to the message bar.
void TestAdmin::saveEndingAfterDialogClosed_data() {
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("snack");
    QTest::addColumn<bool>("error");
    QTest::newRow("stored") << "late"
                            << "Пользователь создан" << false;
    QTest::newRow("refused") << "demo"
                             << "Пользователь с таким логином уже существует" << true;
}

void TestAdmin::saveEndingAfterDialogClosed() {
    QFETCH(QString, login);
    QFETCH(QString, snack);
    QFETCH(bool, error);
    UsersTab users;
    testsupport::run(users.load());
    const int before = users.accounts()->rowCount();
    m_fixture->clearRequests();
    // Holds the POST's response for 300 ms, so the hook can destroy the dialog while the request
    // is still in flight.
    devserver::Fault slow;
    slow.kind = devserver::Fault::Kind::StallHead;
    slow.method = "POST";
    slow.pathPrefix = QStringLiteral("/api/v1/admin/users");
    slow.stallMs = 300;
    m_fixture->addFault(slow);
    const QVariantMap fields{{"username", login}, {"password", "secret"}, {"name", "Поздний"}};
    m_ui->hooks[QStringLiteral("UserDialogView")] = [fields](QVariantMap properties) {
        return closeWhileSaving(properties, fields);
    };
    // The checks right after this call expect the late save to have finished and reported by then.
    testsupport::run(users.edit(std::nullopt));
    QCOMPARE(m_fixture.count("POST", QStringLiteral("/api/v1/admin/users")), 1);
    QCOMPARE(snacks(), (QList<QPair<QString, bool>>{{snack, error}}));
    // Only a stored account reloads the list. A refusal leaves the rows untouched.
    QCOMPARE(usersLoads(), error ? 0 : 1);
    QCOMPARE(users.accounts()->rowCount(), before + (error ? 0 : 1));
}

void TestAdmin::usageBar_data() {
    // Quota 0 means no limit. At or below 90 % the bar is not critical: 90/100 is not, 95/100 is.
    // Over the quota, 300/100 is critical and its fill is capped at 1.0.
    QTest::addColumn<qint64>("used");
    QTest::addColumn<qint64>("quota");
    QTest::addColumn<QString>("subtitle");
    QTest::addColumn<bool>("limited");
    QTest::addColumn<bool>("critical");
    QTest::newRow("unlimited") << qint64(5 * kGib) << qint64(0)
                               << "u · " + fmtSize(5 * kGib) + " / без ограничений" << false
                               << false;
    QTest::newRow("95 %") << qint64(95) << qint64(100) << "u · 95 Б / 100 Б" << true << true;
    QTest::newRow("exactly 90 %") << qint64(90) << qint64(100) << "u · 90 Б / 100 Б" << true
                                  << false;
    QTest::newRow("over the quota")
        << qint64(300) << qint64(100) << "u · 300 Б / 100 Б" << true << true;
}

void TestAdmin::usageBar() {
    QFETCH(qint64, used);
    QFETCH(qint64, quota);
    QFETCH(QString, subtitle);
    QFETCH(bool, limited);
    QFETCH(bool, critical);
    User user;
    user.id = QStringLiteral("1");
    user.username = QStringLiteral("u");
    user.displayName = QStringLiteral("Юля");
    user.used = used;
    user.quota = quota;
    AdminUserList list;
    // The model is filled straight from a record, with no server involved.
    list.reset({user}, {});
    const QModelIndex at = list.index(0);
    QCOMPARE(at.data(AdminUserList::SubtitleRole).toString(), subtitle);
    QCOMPARE(at.data(AdminUserList::LimitedRole).toBool(), limited);
    QCOMPARE(at.data(AdminUserList::CriticalRole).toBool(), critical);
    // The initial is the first letter of the display name, not of the login.
    QCOMPARE(at.data(AdminUserList::InitialRole).toString(), QStringLiteral("Ю"));
    // The fill fraction is checked only for limited accounts. std::min caps it, e.g. 300/100 = 3
    // becomes 1.0.
    if (limited)
        QCOMPARE(at.data(AdminUserList::FillRole).toDouble(),
                 std::min(1.0, double(used) / double(quota)));
}

void TestAdmin::ownRowOnlyEdits() {
    const User other = createUser(QStringLiteral("other"));
    UsersTab users;
    testsupport::run(users.load());
    // The signed-in administrator's own id, whose row must offer fewer actions.
    const QString own = m_fixture.session()->user()->id;
    using Menu = QList<QPair<int, QString>>;
    // Turns the menu entries into (action value, label) pairs so whole menus can be compared.
    auto values = [&](const QString &id) {
        Menu out;
        for (const QVariant &item : users.actions(id))
            out.append(
                {item.toMap().value("value").toInt(), item.toMap().value("text").toString()});
        return out;
    };
    // The own row offers only Edit.
    QCOMPARE(values(own), (Menu{{UsersTab::Edit, QStringLiteral("Изменить")}}));
    // Another account offers Edit, Toggle and Delete, in that order.
    QCOMPARE(values(other.id), (Menu{{UsersTab::Edit, QStringLiteral("Изменить")},
                                     {UsersTab::Toggle, QStringLiteral("Отключить")},
                                     {UsersTab::Delete, QStringLiteral("Удалить")}}));
    const int row = users.accounts()->rowOf(own);
    QVERIFY(users.accounts()->index(row).data(AdminUserList::OwnRole).toBool());
    // The own row's title carries the admin marker after the display name.
    QCOMPARE(users.accounts()->index(row).data(AdminUserList::TitleRole).toString(),
             m_fixture.session()->user()->displayName + QStringLiteral(" · админ"));
    // Even asked directly, the own account is neither disabled nor deleted.
    users.act(own, UsersTab::Toggle);
    // Drains queued events, so a wrongly started request or dialog would show up before the
    // checks.
    users.act(own, UsersTab::Delete);
    QCoreApplication::processEvents();
    QVERIFY(m_fixture.requests("PATCH", "/api/v1/admin/users/" + own).isEmpty());
    QCOMPARE(m_ui->count(QStringLiteral("DeleteUserDialogView")), 0);
}

void TestAdmin::toggle() {
    const User user = createUser(QStringLiteral("toggled"));
    UsersTab users;
    testsupport::run(users.load());
    m_fixture->clearRequests();
    // The account starts enabled, so the first toggle must send exactly {"disabled":true}.
    testsupport::run(users.toggle(user));
    const auto patches =
        m_fixture.requests("PATCH", QStringLiteral("/api/v1/admin/users/") + user.id);
    QCOMPARE(patches.size(), 1);
    QCOMPARE(patches.first().body, QByteArray(R"({"disabled":true})"));
    QCOMPARE(snacks().last(), qMakePair(QStringLiteral("Пользователь отключён"), false));
    // A successful toggle reloads the list once.
    QCOMPARE(usersLoads(), 1);
    const int row = users.accounts()->rowOf(user.id);
    QCOMPARE(users.accounts()->index(row).data(AdminUserList::TitleRole).toString(),
             user.displayName + QStringLiteral(" · отключён"));
    // Index 1 of the menu is the toggle, now labelled to enable.
    QCOMPARE(users.actions(user.id).at(1).toMap().value("text").toString(),
             QStringLiteral("Включить"));

    // Uses the reloaded record, which is disabled, so the toggle sends false. The original `user`
    // is still enabled and would send true again.
    testsupport::run(users.toggle(users.accounts()->records().at(row)));
    QCOMPARE(
        m_fixture.requests("PATCH", QStringLiteral("/api/v1/admin/users/") + user.id).last().body,
        QByteArray(R"({"disabled":false})"));
    QCOMPARE(snacks().last(), qMakePair(QStringLiteral("Пользователь включён"), false));

    // A refusal is shown and the list is left alone.
    m_fixture->clearRequests();
    // An id the server does not know makes it refuse with "not found".
    User gone = user;
    gone.id = QStringLiteral("no-such-id");
    // reported() sends the refusal to the message bar as an error, as the next check shows.
    testsupport::run(reported(users.toggle(gone)));
    QCOMPARE(snacks().last(), qMakePair(QStringLiteral("Пользователь не найден"), true));
    QCOMPARE(usersLoads(), 0);
}

void TestAdmin::deleteKeepsFiles_data() {
    // An empty answer cancels the confirmation dialog. DeleteFiles and KeepFiles choose what
    // happens to the account's files.
    QTest::addColumn<QVariant>("answer");
    QTest::addColumn<bool>("deleted");
    QTest::addColumn<bool>("keep");
    QTest::newRow("cancelled") << QVariant() << false << false;
    QTest::newRow("files go") << QVariant(int(UsersTab::DeleteFiles)) << true << false;
    QTest::newRow("files kept") << QVariant(int(UsersTab::KeepFiles)) << true << true;
}

void TestAdmin::deleteKeepsFiles() {
    QFETCH(QVariant, answer);
    QFETCH(bool, deleted);
    QFETCH(bool, keep);
    const User user = createUser(QStringLiteral("doomed"));
    UsersTab users;
    testsupport::run(users.load());
    m_fixture->clearRequests();
    // Scripts the confirmation's answer before remove() opens it.
    m_ui->answer(QStringLiteral("DeleteUserDialogView"), answer);
    testsupport::run(users.remove(user));
    QCOMPARE(m_ui->last(QStringLiteral("DeleteUserDialogView"))->text("title"),
             QStringLiteral("Удалить Имя doomed?"));
    const auto deletes =
        m_fixture.requests("DELETE", QStringLiteral("/api/v1/admin/users/") + user.id);
    QCOMPARE(deletes.size(), deleted ? 1 : 0);
    QCOMPARE(usersLoads(), deleted ? 1 : 0);
    if (!deleted) return;
    // Keeping the files adds files=keep. Deleting them sends no query at all.
    QCOMPARE(deletes.first().queryValue(QStringLiteral("files")),
             keep ? QStringLiteral("keep") : QString());
    QCOMPARE(deletes.first().query.isEmpty(), !keep);
    QCOMPARE(snacks().last(), qMakePair(QStringLiteral("Пользователь удалён"), false));
    // After the reload the row is gone; rowOf returns -1 for an unknown id.
    QCOMPARE(users.accounts()->rowOf(user.id), -1);
}

// What the four text fields send.
void TestAdmin::settingsSave_data() {
    QTest::addColumn<QString>("quota");
    // Days and quota text and the values expected in the PUT. An empty or fractional day count
    // sends 30, not the typed text. "2,5" GiB is 2684354560 bytes. Empty or letters send a quota
    // of 0.
    QTest::addColumn<QString>("days");
    QTest::addColumn<qint64>("quotaBytes");
    QTest::addColumn<qint64>("trashDays");
    QTest::newRow("days empty") << "1"
                                << "" << kGib << qint64(30);
    QTest::newRow("days fraction") << "1"
                                   << "7.5" << kGib << qint64(30);
    QTest::newRow("days with spaces") << "1"
                                      << " 7 " << kGib << qint64(7);
    QTest::newRow("days zero") << "1"
                               << "0" << kGib << qint64(0);
    QTest::newRow("quota comma") << "2,5"
                                 << "5" << kGib * 5 / 2 << qint64(5);
    QTest::newRow("quota empty") << ""
                                 << "5" << qint64(0) << qint64(5);
    QTest::newRow("quota letters") << "x"
                                   << "5" << qint64(0) << qint64(5);
}

void TestAdmin::settingsSave() {
    QFETCH(QString, quota);
    QFETCH(QString, days);
    QFETCH(qint64, quotaBytes);
    QFETCH(qint64, trashDays);
    SettingsTab settings;
    testsupport::run(settings.load());
    QCOMPARE(settings.loadState()->status(), LoadState::Ready);
    // Padded on purpose: the name and public address must reach the server trimmed.
    settings.setServerName(QStringLiteral("  Домашний  "));
    settings.setPublicUrl(QStringLiteral(" https://cloud.example.org "));
    settings.setQuota(quota);
    settings.setTrashDays(days);
    m_fixture->clearRequests();
    QVERIFY(testsupport::run(settings.save()));
    const auto puts = m_fixture.requests("PUT", QStringLiteral("/api/v1/admin/settings"));
    QCOMPARE(puts.size(), 1);
    const QJsonObject body = bodyOf(puts.first());
    QCOMPARE(body.value("serverName").toString(), QStringLiteral("Домашний"));
    QCOMPARE(body.value("publicUrl").toString(), QStringLiteral("https://cloud.example.org"));
    QCOMPARE(body.value("defaultQuota").toInteger(), quotaBytes);
    QCOMPARE(body.value("trashDays").toInteger(), trashDays);
    QCOMPARE(snacks().first(), qMakePair(QStringLiteral("Настройки сохранены"), false));
    // The text fields keep what was typed.
    QCOMPARE(settings.trashDays(), days);
    QVERIFY(!settings.busy());

    // Loaded again: 1 GiB shows as "1", none as "0".
    SettingsTab again;
    testsupport::run(again.load());
    // A fresh tab shows what was stored, formatted the way fieldText formats it.
    QCOMPARE(again.quota(), AdminQuota::fieldText(quotaBytes));
    QCOMPARE(again.trashDays(), QString::number(trashDays));
}

void TestAdmin::settingsUneditedQuotaUnchanged() {
    // The odd quota is stored straight through the API, bypassing the tab's rounding.
    ServerSettings stored = testsupport::run(m_fixture.client()->adminSettings());
    const qint64 odd = std::llround(1.23 * kGib);
    stored.defaultQuota = odd;
    testsupport::run(m_fixture.client()->adminSaveSettings(stored));
    SettingsTab settings;
    testsupport::run(settings.load());
    // 1320702444 bytes displays as "1.2".
    QCOMPARE(settings.quota(), QStringLiteral("1.2"));
    settings.setServerName(QStringLiteral("Другое"));
    m_fixture->clearRequests();
    // Only the name was edited, so the exact stored byte count must go out, not 1.2 GiB.
    QVERIFY(testsupport::run(settings.save()));
    QCOMPARE(bodyOf(m_fixture.requests("PUT", QStringLiteral("/api/v1/admin/settings")).first())
                 .value("defaultQuota")
                 .toInteger(),
             odd);
    // A second save after the first still sends it unchanged.
    QVERIFY(testsupport::run(settings.save()));
    QCOMPARE(bodyOf(m_fixture.requests("PUT", QStringLiteral("/api/v1/admin/settings")).last())
                 .value("defaultQuota")
                 .toInteger(),
             odd);
}

// The default quota as the account's: kept to the byte until the field is edited, then
// parsed even when the edit ends on the text the field opened with.
void TestAdmin::settingsQuotaEdits_data() {
    QTest::addColumn<qint64>("stored");
    QTest::addColumn<QStringList>("edits");
    QTest::addColumn<qint64>("sent");
    const qint64 odd = std::llround(1.23 * kGib);
    const qint64 small = kGib / 25;
    QTest::newRow("untouched") << odd << QStringList{} << odd;
    QTest::newRow("small, untouched") << small << QStringList{} << small;
    QTest::newRow("0 typed over a small quota") << small << QStringList{"0"} << qint64(0);
    QTest::newRow("1.2 typed over 1.23 GiB")
        << odd << QStringList{"1.2"} << std::llround(1.2 * kGib);
    QTest::newRow("retyped to the text it opened with")
        << odd << QStringList{"", "1.2"} << std::llround(1.2 * kGib);
}

void TestAdmin::settingsQuotaEdits() {
    QFETCH(qint64, stored);
    QFETCH(QStringList, edits);
    QFETCH(qint64, sent);
    // Stores the quota through the API first, so the tab loads exactly `stored`.
    ServerSettings record = testsupport::run(m_fixture.client()->adminSettings());
    record.defaultQuota = stored;
    testsupport::run(m_fixture.client()->adminSaveSettings(record));
    SettingsTab settings;
    testsupport::run(settings.load());
    QCOMPARE(settings.quota(), AdminQuota::fieldText(stored));
    for (const QString &text : edits)
        settings.setQuota(text);
    m_fixture->clearRequests();
    QVERIFY(testsupport::run(settings.save()));
    const auto puts = m_fixture.requests("PUT", QStringLiteral("/api/v1/admin/settings"));
    QCOMPARE(puts.size(), 1);
    QCOMPARE(bodyOf(puts.first()).value("defaultQuota").toInteger(), sent);
    // Reads the settings back, so the stored value is checked too.
    QCOMPARE(testsupport::run(m_fixture.client()->adminSettings()).defaultQuota, sent);
}

void TestAdmin::settingsRefusedQuota() {
    SettingsTab settings;
    testsupport::run(settings.load());
    // An invalid quota shows the field error and blocks saving.
    settings.setQuota(QStringLiteral("inf"));
    QCOMPARE(settings.quotaError(), QStringLiteral("Введите число гигабайт"));
    m_fixture->clearRequests();
    // save() returns false with no PUT and leaves the button usable.
    QVERIFY(!testsupport::run(settings.save()));
    QCOMPARE(m_fixture.count("PUT", QStringLiteral("/api/v1/admin/settings")), 0);
    QVERIFY(!settings.busy());
    // NaN is refused the same way.
    settings.setQuota(QStringLiteral("nan"));
    QVERIFY(!testsupport::run(settings.save()));
    QCOMPARE(m_fixture.count("PUT", QStringLiteral("/api/v1/admin/settings")), 0);
}

void TestAdmin::settingsSwitchesSendNothingUntilSaved() {
    // On the heap so the tab can be destroyed without saving.
    std::unique_ptr<SettingsTab> settings = std::make_unique<SettingsTab>();
    testsupport::run(settings->load());
    const bool sharing = settings->sharing();
    settings->setSharing(!sharing);
    settings->setWebdav(!settings->webdav());
    // Switch flips are local until save(). Destroying the tab sends nothing.
    settings.reset();
    QCOMPARE(m_fixture.count("PUT", QStringLiteral("/api/v1/admin/settings")), 0);
    SettingsTab again;
    testsupport::run(again.load());
    // A new tab still shows the stored switch value.
    QCOMPARE(again.sharing(), sharing);
}

void TestAdmin::settingsSaveRefreshesSession() {
    SettingsTab settings;
    testsupport::run(settings.load());
    settings.setServerName(QStringLiteral("Новое имя"));
    // Turning WebDAV off is part of the same save, so the session refresh must pick it up.
    settings.setWebdav(false);
    m_fixture->clearRequests();
    QSignalSpy sessionChanged(m_fixture.session(), &AppSession::changed);
    QVERIFY(testsupport::run(settings.save()));
    // A successful save reloads the signed-in user and the server info once each.
    QCOMPARE(m_fixture.count("GET", QStringLiteral("/api/v1/me")), 1);
    QCOMPARE(m_fixture.count("GET", QStringLiteral("/api/v1/info")), 1);
    QVERIFY(!sessionChanged.isEmpty());
    QCOMPARE(m_fixture.session()->info()->name, QStringLiteral("Новое имя"));
    // The session now reflects the saved name and switch.
    QCOMPARE(m_fixture.session()->info()->webdav, false);
    QVERIFY(!settings.webdav());

    // A refused save: no refresh, the button comes back.
    devserver::Fault fault;
    fault.method = "PUT";
    fault.pathPrefix = QStringLiteral("/api/v1/admin/settings");
    fault.status = 400;
    // The error text in the body is what the tab shows in the message bar.
    fault.body = R"({"error":"Значения не могут быть отрицательными","code":"bad_request"})";
    m_fixture->addFault(fault);
    m_fixture->clearRequests();
    QVERIFY(!testsupport::run(settings.save()));
    QCOMPARE(snacks().last(),
             qMakePair(QStringLiteral("Значения не могут быть отрицательными"), true));
    // A refused save triggers no session refresh.
    QCOMPARE(m_fixture.count("GET", QStringLiteral("/api/v1/me")), 0);
    QVERIFY(!settings.busy());
    // The test expects the next save to go through once the refusal has been shown.
    settings.setWebdav(true);
    QVERIFY(testsupport::run(settings.save()));
}

void TestAdmin::activityRows_data() {
    // login_failed is the only failing action among these rows. A detail follows the title after a
    // colon, and an unknown code is shown as it stands. An empty user shows "—". An empty address
    // stays empty between the separators, giving "admin ·  · ". The time shows as dd.MM.yyyy
    // HH:mm.
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("subtitle");
    QTest::addColumn<bool>("failed");
    QTest::newRow("failed sign-in") << "login_failed"
                                    << ""
                                    << "eve"
                                    << "10.0.0.9"
                                    << "Неудачный вход"
                                    << "eve · 10.0.0.9 · 05.03.2030 14:07" << true;
    QTest::newRow("with detail") << "user_create"
                                 << "bob"
                                 << "admin"
                                 << "127.0.0.1"
                                 << "Создан пользователь: bob"
                                 << "admin · 127.0.0.1 · 05.03.2030 14:07" << false;
    QTest::newRow("unknown code") << "quantum_sync"
                                  << ""
                                  << ""
                                  << ""
                                  << "quantum_sync"
                                  << "— ·  · 05.03.2030 14:07" << false;
    QTest::newRow("settings") << "settings"
                              << ""
                              << "admin"
                              << ""
                              << "Изменены настройки"
                              << "admin ·  · 05.03.2030 14:07" << false;
}

void TestAdmin::activityRows() {
    QFETCH(QString, action);
    QFETCH(QString, detail);
    QFETCH(QString, user);
    QFETCH(QString, ip);
    QFETCH(QString, title);
    QFETCH(QString, subtitle);
    QFETCH(bool, failed);
    ActivityEvent event;
    event.action = action;
    event.detail = detail;
    event.user = user;
    event.ip = ip;
    event.time = QDateTime(QDate(2030, 3, 5), QTime(14, 7));
    ActivityList list;
    // The model is filled directly from one event, with no server involved.
    list.reset({event});
    QCOMPARE(list.index(0).data(ActivityList::TitleRole).toString(), title);
    QCOMPARE(list.index(0).data(ActivityList::SubtitleRole).toString(), subtitle);
    QCOMPARE(list.index(0).data(ActivityList::FailedRole).toBool(), failed);
}

void TestAdmin::activityLoads() {
    // Creating an account leaves an activity entry on the server.
    createUser(QStringLiteral("logged"));
    ActivityTab activity;
    QAbstractItemModelTester tester(activity.events());
    testsupport::run(activity.load());
    QCOMPARE(activity.loadState()->status(), LoadState::Ready);
    const auto gets = m_fixture.requests("GET", QStringLiteral("/api/v1/admin/activity"));
    QCOMPARE(gets.size(), 1);
    // The log is requested with limit=300.
    QCOMPARE(gets.first().queryValue(QStringLiteral("limit")), QStringLiteral("300"));
    // Newest first: the account just made.
    QCOMPARE(activity.events()->index(0).data(ActivityList::TitleRole).toString(),
             QStringLiteral("Создан пользователь: logged"));
    // The fixture talks to the server over loopback, so the entry shows admin at 127.0.0.1.
    QVERIFY(activity.events()
                ->index(0)
                .data(ActivityList::SubtitleRole)
                .toString()
                .startsWith(QStringLiteral("admin · 127.0.0.1 · ")));
}

void TestAdmin::sessionRows_data() {
    // A missing address shows "—". The current session gets the "(это устройство)" suffix. A
    // never-seen session has nothing after "активность ".
    QTest::addColumn<QString>("ip");
    QTest::addColumn<bool>("current");
    QTest::addColumn<bool>("seen");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("subtitle");
    const QDateTime when(QDate(2030, 3, 5), QTime(14, 7));
    QTest::newRow("other") << "10.0.0.2" << false << true << "bob — Телефон"
                           << "10.0.0.2 · активность " + fmtShortDate(when);
    QTest::newRow("this device, no address")
        << "" << true << true << "bob — Телефон (это устройство)"
        << "— · активность " + fmtShortDate(when);
    QTest::newRow("never seen") << "10.0.0.2" << false << false << "bob — Телефон"
                                << "10.0.0.2 · активность ";
}

void TestAdmin::sessionRows() {
    QFETCH(QString, ip);
    QFETCH(bool, current);
    QFETCH(bool, seen);
    QFETCH(QString, title);
    QFETCH(QString, subtitle);
    DeviceSession session;
    session.username = QStringLiteral("bob");
    session.device = QStringLiteral("Телефон");
    session.ip = ip;
    session.current = current;
    // Without this, lastSeen stays a null QDateTime, which is the "never seen" case.
    if (seen) session.lastSeen = QDateTime(QDate(2030, 3, 5), QTime(14, 7));
    QCOMPARE(SessionRow::title(session, true), title);
    QCOMPARE(SessionRow::subtitle(session), subtitle);
}

void TestAdmin::sessionsRevoke() {
    // The plain user signs in elsewhere through the protocol.
    ApiClient phone(m_fixture->baseUrl());
    testsupport::run(phone.login(QStringLiteral("demo"), QStringLiteral("demo"),
                                 QStringLiteral("Телефон Димы")));
    SessionsTab sessions;
    QAbstractItemModelTester tester(sessions.items());
    testsupport::run(sessions.load());
    DeviceSessionList *list = sessions.items();
    QString phoneId;
    int currentRows = 0;
    // Each row's title must start with "login — ". Exactly one row is the fixture's own session.
    for (int row = 0; row < list->rowCount(); ++row) {
        const QModelIndex at = list->index(row);
        const DeviceSession &s = list->records().at(row);
        const QString title = SessionRow::title(s, true);
        QVERIFY(title.startsWith(s.username + QStringLiteral(" — ")));
        if (at.data(DeviceSessionList::CurrentRole).toBool()) {
            ++currentRows;
            QVERIFY(title.endsWith(QStringLiteral(" (это устройство)")));
        }
        if (s.device == u"Телефон Димы") {
            phoneId = s.id;
            // The device icon is "computer" for the web client and "phone" for any other.
            QCOMPARE(SessionRow::icon(s),
                     s.client == u"web" ? QStringLiteral("computer") : QStringLiteral("phone"));
        }
    }
    QCOMPARE(currentRows, 1);
    QVERIFY(!phoneId.isEmpty());
    m_fixture->clearRequests();
    // Revoking sends one DELETE, shows a notice and reloads the list once.
    testsupport::run(sessions.revoke(phoneId));
    QCOMPARE(m_fixture.count("DELETE", QStringLiteral("/api/v1/admin/sessions/") + phoneId), 1);
    QCOMPARE(snacks().last(), qMakePair(QStringLiteral("Сеанс завершён"), false));
    QCOMPARE(m_fixture.count("GET", QStringLiteral("/api/v1/admin/sessions")), 1);
    QCOMPARE(list->rowOf(phoneId), -1);
    // The phone's token no longer works.
    QVERIFY_THROWS_EXCEPTION(ApiException, testsupport::run(phone.me()));

    // A session that ended elsewhere since the list was read: the refusal is shown, the row
    // stays and nothing reloads.
    ApiClient tablet(m_fixture->baseUrl());
    testsupport::run(tablet.login(QStringLiteral("demo"), QStringLiteral("demo"),
                                  QStringLiteral("Планшет Димы")));
    testsupport::run(sessions.load());
    QString tabletId;
    for (const DeviceSession &s : list->records())
        if (s.device == u"Планшет Димы") tabletId = s.id;
    // Revoked behind the tab's back, so the tab's list is now stale.
    testsupport::run(AppSession::currentApi()->adminRevokeSession(tabletId));
    m_fixture->clearRequests();
    // The server's "not found" goes to the message bar as an error. No reload follows and the
    // stale row stays.
    testsupport::run(reported(sessions.revoke(tabletId)));
    QCOMPARE(snacks().last(), qMakePair(QStringLiteral("Сеанс не найден"), true));
    QCOMPARE(m_fixture.count("GET", QStringLiteral("/api/v1/admin/sessions")), 0);
    QVERIFY(list->rowOf(tabletId) >= 0);
}

// Every administrative call made with a plain user's token is refused by the server.
void TestAdmin::forbiddenToPlainUser_data() {
    QTest::addColumn<int>("call");
    // Ten names, one per call. Each row's index selects the matching case in forbiddenToPlainUser,
    // so both lists must stay in step.
    const char *names[] = {"stats",       "users",         "create user",   "update user",
                           "delete user", "settings",      "save settings", "activity",
                           "sessions",    "revoke session"};
    for (int i = 0; i < 10; ++i)
        QTest::newRow(names[i]) << i;
}

void TestAdmin::forbiddenToPlainUser() {
    QFETCH(int, call);
    // A client carrying the plain "demo" user's token.
    const std::shared_ptr<ApiClient> demo = m_fixture.clientFor(QStringLiteral("demo"));
    const QString adminId = m_fixture.session()->user()->id;
    auto attempt = [&]() {
        switch (call) {
        case 0:
            testsupport::run(demo->adminStats());
            break;
        case 1:
            testsupport::run(demo->adminUsers());
            break;
        case 2:
            // Tries to create an administrator.
            testsupport::run(demo->adminCreateUser("x", "y", "z", "admin", 0));
            break;
        case 3:
            // Tries to disable the administrator, a change that would break later tests if
            // allowed.
            testsupport::run(demo->adminUpdateUser(adminId, {{QStringLiteral("disabled"), true}}));
            break;
        case 4:
            testsupport::run(demo->adminDeleteUser(adminId, false));
            break;
        case 5:
            testsupport::run(demo->adminSettings());
            break;
        case 6:
            testsupport::run(demo->adminSaveSettings(ServerSettings{}));
            break;
        case 7:
            testsupport::run(demo->adminActivity());
            break;
        case 8:
            testsupport::run(demo->adminSessions());
            break;
        case 9:
            testsupport::run(demo->adminRevokeSession(QStringLiteral("any")));
            break;
        }
    };
    // Stays 0 if nothing was thrown, so a call that succeeded fails the comparison. Exceptions
    // other than ApiException propagate.
    int status = 0;
    try {
        attempt();
    } catch (const ApiException &e) {
        status = e.status();
    }
    QCOMPARE(status, 403);
    // Nothing changed: the administrator still works.
    QVERIFY(testsupport::run(m_fixture.client()->adminUsers()).size() >= 2);
}

void TestAdmin::tabsWrap() {
    AdminPage page;
    // Five tabs in a fixed order. Indices 0 to 4 follow it.
    QCOMPARE(AdminPage::tabs(),
             (QStringList{"Обзор", "Пользователи", "Настройки", "Журнал", "Устройства"}));
    QCOMPARE(page.current(), 0);
    // previous() from the first tab wraps to the last, and next() from the last wraps to the
    // first.
    page.previous();
    QCOMPARE(page.current(), 4);
    page.next();
    QCOMPARE(page.current(), 0);
    page.next();
    QCOMPARE(page.current(), 1);
    // An index outside 0..4 is ignored and the current tab stays.
    page.setCurrent(7);
    QCOMPARE(page.current(), 1);
}

// The tab keys of the screen; a tab exists only while shown.
void TestAdmin::pageSwitchesTabsByKeys() {
    // Any warning while the view runs fails the test.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    QQuickWindow window;
    std::unique_ptr<QObject> view = m_qml->create(
        QStringLiteral("AdminPageView"),
        {{QStringLiteral("width"), 800.0}, {QStringLiteral("height"), 600.0}}, window, {800, 600});
    QVERIFY(view);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *page = view->property("controller").value<AdminPage *>();
    QVERIFY(page);
    QCOMPARE(view->property("title").toString(), QStringLiteral("Управление сервером"));
    auto *root = qobject_cast<QQuickItem *>(view.get());
    auto find = [root](const QString &name) { return testsupport::findItem(root, name); };
    // A tab's item lives inside its loader. The loader's item is null while that tab is not shown.
    auto tabItem = [&](int index) {
        QQuickItem *loader = find(QStringLiteral("tabLoader%1").arg(index));
        return loader ? loader->property("item").value<QQuickItem *>() : nullptr;
    };
    QTRY_VERIFY(tabItem(0));
    QCOMPARE(tabItem(0)->objectName(), QStringLiteral("overviewTab"));
    // The page's keys only arrive once its focus target holds active focus.
    view->property("focusTarget").value<QQuickItem *>()->forceActiveFocus();

    // Ctrl+Tab moves to the next tab.
    QTest::keyClick(&window, Qt::Key_Tab, Qt::ControlModifier);
    QTRY_COMPARE(page->current(), 1);
    QTRY_VERIFY(tabItem(1));
    QCOMPARE(tabItem(1)->objectName(), QStringLiteral("usersTab"));
    // The overview's item is gone once another tab is shown.
    QVERIFY(!tabItem(0));
    QCOMPARE(find("tabBar")->property("currentIndex").toInt(), 1);
    // The list of accounts, the signed-in administrator among them.
    QTRY_VERIFY(find("usersList"));
    // Two rows: "admin" and "demo", the accounts init keeps.
    QTRY_COMPARE(find("usersList")->property("count").toInt(), 2);

    // Ctrl+PageDown also moves forward. Ctrl+PageUp and Ctrl+Shift+Tab move back.
    QTest::keyClick(&window, Qt::Key_PageDown, Qt::ControlModifier);
    QTRY_COMPARE(page->current(), 2);
    // Shift+Tab arrives as Backtab.
    QTest::keyClick(&window, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_COMPARE(page->current(), 1);
    QTest::keyClick(&window, Qt::Key_PageUp, Qt::ControlModifier);
    QTRY_COMPARE(page->current(), 0);
    // Ctrl+PageUp from the first tab wraps to the last.
    QTest::keyClick(&window, Qt::Key_PageUp, Qt::ControlModifier);
    QTRY_COMPARE(page->current(), 4);
    QTRY_VERIFY(tabItem(4));
    QCOMPARE(tabItem(4)->objectName(), QStringLiteral("sessionsTab"));
    QTRY_VERIFY(find("sessionsList"));
    // Every request of the tabs answered before the row ends.
    QTRY_VERIFY(!tabItem(4)->property("controller").value<SessionsTab *>()->loadState()->busy());
    // Going back to the accounts tab loads it again, and the test waits for that load to finish
    // too.
    page->setCurrent(1);
    QTRY_VERIFY(tabItem(1));
    QTRY_VERIFY(!tabItem(1)->property("controller").value<UsersTab *>()->loadState()->busy());
}

// A quota that is no number of bytes is refused next to the field, and the button waits.
void TestAdmin::dialogRefusesQuotaInView() {
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    QQuickWindow window;
    std::unique_ptr<QObject> view =
        m_qml->create(QStringLiteral("UserDialogView"), {}, window, {800, 600});
    QVERIFY(view);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The dialog view must be opened before its items exist.
    QMetaObject::invokeMethod(view.get(), "open");
    auto *dialog = view->property("controller").value<UserDialog *>();
    QQuickItem *help = nullptr;
    QQuickItem *save = nullptr;
    // The items are looked up under the window's content item rather than the view, and the test
    // waits until both exist.
    QTRY_VERIFY((help = testsupport::findItem(window.contentItem(), "quotaHelp")));
    QTRY_VERIFY((save = testsupport::findItem(window.contentItem(), "saveButton")));
    QVERIFY(help && save);
    // Without an error the help line explains that 0 means no limit. The same item shows the error
    // when there is one.
    QCOMPARE(help->property("text").toString(), QStringLiteral("0 — без ограничений"));
    // A dialog without a user is for a new account, so the button reads "Создать".
    QCOMPARE(save->property("text").toString(), QStringLiteral("Создать"));
    QVERIFY(save->isEnabled());
    // Set on the controller directly. The view updates without waiting, which is why plain
    // QCOMPARE/QVERIFY follow.
    dialog->setQuota(QStringLiteral("inf"));
    QCOMPARE(help->property("text").toString(), QStringLiteral("Введите число гигабайт"));
    QVERIFY(!save->isEnabled());
    dialog->setQuota(QStringLiteral("2"));
    QVERIFY(save->isEnabled());
}

// A field holding text still shows its name (Material hides a placeholder then), and a
// screen reader hears the same name.
void TestAdmin::filledFieldsKeepTheirNames_data() {
    QTest::addColumn<QString>("view");
    // The four field labels each view must show and expose to assistive technology.
    QTest::addColumn<QStringList>("names");
    QTest::newRow("account dialog")
        << "UserDialogView"
        << QStringList{"Логин", "Имя", "Новый пароль (необязательно)", "Квота, ГБ"};
    QTest::newRow("settings") << "SettingsTabView"
                              << QStringList{"Название кируно", "Публичный адрес",
                                             "Квота для новых пользователей, ГБ",
                                             "Хранить удалённое в корзине, дней"};
}

void TestAdmin::filledFieldsKeepTheirNames() {
    QFETCH(QString, view);
    QFETCH(QStringList, names);
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    // A stored name and address fill the settings fields, so they hold text when shown.
    ServerSettings record = testsupport::run(m_fixture.client()->adminSettings());
    record.serverName = QStringLiteral("Кируно");
    record.publicUrl = QStringLiteral("https://cloud.example.org");
    testsupport::run(m_fixture.client()->adminSaveSettings(record));
    QVariantMap properties;
    // The account has a 3 GiB quota, so the dialog opens with every field but the password filled.
    if (view == u"UserDialogView")
        properties.insert(QStringLiteral("user"),
                          UserDialog::toVariant(createUser(QStringLiteral("named"), 3 * kGib)));
    QQuickWindow window;
    std::unique_ptr<QObject> made = m_qml->create(view, properties, window, {800, 600});
    QVERIFY(made);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Only the dialog needs opening. The settings view shows on creation.
    if (view == u"UserDialogView") QMetaObject::invokeMethod(made.get(), "open");
    QList<QQuickItem *> fields;
    // Waits until exactly as many text fields exist as there are names.
    QTRY_COMPARE((fields = textFields(window.contentItem())).size(), names.size());
    QTRY_VERIFY(std::all_of(fields.cbegin(), fields.cend(), [](QQuickItem *field) {
        // A field passes if it is visible and holds text, or if it is not in normal echo mode. The
        // empty password field when editing passes the second way.
        return field->isVisible() && (field->property("text").toString() != QString() ||
                                      field->property("echoMode").toInt() != 0);
    }));
    // The dialog fades in.
    const auto missing = [&] {
        const QStringList shown = shownTexts(window.contentItem());
        QStringList out;
        for (const QString &name : std::as_const(names))
            if (!shown.contains(name)) out.append(name);
        return out;
    };
    // On failure the message lists the missing names and everything shown.
    QTRY_VERIFY2(missing().isEmpty(),
                 qPrintable(missing().join(u'|') + QStringLiteral(" not shown among: ") +
                            shownTexts(window.contentItem()).join(u'|')));
    QStringList heard;
    for (QQuickItem *field : std::as_const(fields)) {
        // Each field's accessible name is collected, and every label must be among them.
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(field);
        QVERIFY(accessible);
        heard.append(accessible->text(QAccessible::Name));
    }
    for (const QString &name : std::as_const(names))
        QVERIFY2(heard.contains(name),
                 qPrintable(name + QStringLiteral(" is not heard: ") + heard.join(u'|')));
}

// Supplies main(), which creates the application object and runs every private slot.
QTEST_MAIN(TestAdmin)
#include "test_admin.moc"
