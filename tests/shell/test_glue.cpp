/*
 * Two QTest classes share one process, and main runs TestRequests first and TestGlue second.
 * TestRequests loads no window: it starts each call through callAsVariant, checks that exactly one
 * of QmlInteraction's screenRequested, dialogRequested or filesRequested signals fired with the
 * expected name and properties, then answers that request's id and compares the typed result.
 * TestGlue loads the real main window over an installed session and drives pushed screens,
 * dialogs, the file dialog and the message bar through keys, mouse and Navigator. In TestGlue each
 * request must answer exactly once and leave nothing pending. Asked, ask and collect let a test
 * start a request, keep driving the window, and read the outcome later.
 */
#include "appsession.h"
#include "common/entryvariant.h"
#include "coro.h"
#include "drive/folderpage.h"
#include "entries/downloaddialog.h"
#include "entries/folderpickerpage.h"
#include "entries/sharedialog.h"
#include "entry.h"
#include "installedsession.h"
#include "messenger.h"
#include "navigator.h"
#include "qmlharness.h"
#include "shell/qmlinteraction.h"
#include "viewer/viewerpage.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

namespace {

// Along the item tree, which also reaches popups that belong to no object of ours.
using testsupport::findItem;

// The one QmlInteraction both test classes talk to; callAsVariant also makes it the current
// Interaction.
QmlInteraction *ui() {
    return QmlInteraction::instance();
}

// A request in flight: the coroutine runs on while the test drives the window.
struct Asked {
    // Shared between the Asked a test holds and the collect coroutine that fills it, so it stays
    // alive while either one still holds it.
    struct State {
        bool done = false;
        QVariant value;
    };
    // Each Asked gets its own State, and ask hands this same pointer to collect.
    std::shared_ptr<State> state = std::make_shared<State>();
    // Holds the collect task that ask starts, tying it to the Asked value the test keeps.
    QCoro::Task<> driver;

    // done turns true only after collect has stored the result, so value() stays an invalid
    // QVariant until then.
    bool done() const { return state->done; }
    QVariant value() const { return state->value; }
};

// Value is stored before done is set, so a test that sees done always reads the final result.
QCoro::Task<> collect(QCoro::Task<QVariant> task, std::shared_ptr<Asked::State> state) {
    const QVariant value = co_await std::move(task);
    state->value = value;
    state->done = true;
}

// QCoro tasks start at once and run up to their first wait, so the request has already been
// emitted when ask returns; requestAndAnswer counts the signals straight after this call.
Asked ask(QCoro::Task<QVariant> task) {
    Asked asked;
    asked.driver = collect(std::move(task), asked.state);
    return asked;
}

// The data rows build the same entries through entryToVariant, so the properties a call emits can
// be compared with them for equality.
Entry sampleEntry(const QString &name) {
    Entry entry;
    entry.name = name;
    entry.path = QStringLiteral("/Фото/") + name;
    entry.size = 2048;
    entry.mime = QStringLiteral("image/jpeg");
    entry.thumb = true;
    return entry;
}

// Every call that shows something as one QVariant result: nothing → invalid. The typed
// wrappers go through the current Interaction, here the QML one.
QCoro::Task<QVariant> callAsVariant(QString call) {
    QmlInteraction *interaction = ui();
    // Set on every call because TestRequests has no setup of its own and runs before TestGlue sets
    // the current Interaction.
    Interaction::setCurrent(interaction);
    // No folder chosen (an empty optional) becomes an invalid QVariant; the title, "/" and the
    // "/A" exclusion must match the picker map in requestAndAnswer_data.
    if (call == QStringLiteral("pickFolder")) {
        auto task = FolderPickerPage::pickFolder(QStringLiteral("Переместить"), QStringLiteral("/"),
                                                 {QStringLiteral("/A")});
        const std::optional<QString> chosen = co_await std::move(task);
        co_return chosen ? QVariant(*chosen) : QVariant();
    }
    if (call == QStringLiteral("pickFiles")) {
        auto task = interaction->pickFiles();
        const QStringList files = co_await std::move(task);
        co_return files;
    }
    // Two entries with index 1, matching the viewer map's initialIndex; the bool result reports
    // whether the viewer deleted something.
    if (call == QStringLiteral("openViewer")) {
        const QList<Entry> entries{sampleEntry(QStringLiteral("a.jpg")),
                                   sampleEntry(QStringLiteral("b.jpg"))};
        auto task = ViewerPage::openViewer(entries, 1);
        const bool deleted = co_await std::move(task);
        co_return deleted;
    }
    // openFolder and shareDialog yield nothing, so their result is always an invalid QVariant
    // whatever the answer.
    if (call == QStringLiteral("openFolder")) {
        auto task = FolderPage::openFolder(QStringLiteral("/Фото/2024"));
        co_await std::move(task);
        co_return QVariant();
    }
    if (call == QStringLiteral("shareDialog")) {
        auto task = ShareDialog::showFor(sampleEntry(QStringLiteral("a.jpg")));
        co_await std::move(task);
        co_return QVariant();
    }
    // Any other name, "downloadDialog" included, falls through to the download dialog; its bool
    // says whether the file was written.
    auto task = DownloadDialog::showFor(sampleEntry(QStringLiteral("a.jpg")),
                                        QStringLiteral("/home/u/Загрузки/a.jpg"));
    const bool written = co_await std::move(task);
    co_return written;
}

} // namespace

namespace {

// Pushes the six values in the order requestAndAnswer_data adds its columns; for files rows the
// name is empty and is never checked.
void row(const char *tag, const char *call, const char *kind, const char *name,
         const QVariantMap &properties, const QVariant &answer, const QVariant &result) {
    QTest::newRow(tag) << QString::fromLatin1(call) << QString::fromLatin1(kind)
                       << QString::fromLatin1(name) << properties << answer << result;
}

} // namespace

// What each call asks QML for, and how the answer it gets back becomes its result.
class TestRequests : public QObject {
    Q_OBJECT

private slots:
    void unshownRequestAnswersDismissed();
    void requestAndAnswer_data();
    void requestAndAnswer();
};

void TestRequests::unshownRequestAnswersDismissed() {
    // Nothing listens: the call must not wait forever.
    QCOMPARE(testsupport::run(callAsVariant(QStringLiteral("pickFolder")), 5000), QVariant());
    // Each expected value is what the call returns when dismissed: no folder, false for a download
    // not written, an empty file list.
    QCOMPARE(testsupport::run(callAsVariant(QStringLiteral("downloadDialog")), 5000),
             QVariant(false));
    QCOMPARE(testsupport::run(callAsVariant(QStringLiteral("pickFiles")), 5000),
             QVariant(QStringList()));
    // A count of zero shows that none of the three dismissed requests stayed registered.
    QCOMPARE(ui()->pendingCount(), 0);
}

void TestRequests::requestAndAnswer_data() {
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("kind"); // screen, dialog or files
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariantMap>("properties");
    QTest::addColumn<QVariant>("answer");
    QTest::addColumn<QVariant>("result");

    // Must equal the properties pickFolder emits for the call made in callAsVariant.
    const QVariantMap picker{{QStringLiteral("title"), QStringLiteral("Переместить")},
                             {QStringLiteral("startPath"), QStringLiteral("/")},
                             {QStringLiteral("excluded"), QStringList{QStringLiteral("/A")}}};
    const QVariant none;
    row("folder chosen", "pickFolder", "screen", "FolderPickerPageView", picker,
        QStringLiteral("/Фото"), QStringLiteral("/Фото"));
    row("folder left", "pickFolder", "screen", "FolderPickerPageView", picker, none, none);
    // An explicit null answer is treated the same as no answer: no folder.
    row("folder null", "pickFolder", "screen", "FolderPickerPageView", picker,
        QVariant::fromValue(nullptr), none);

    const QVariantMap viewer{{QStringLiteral("entries"),
                              QVariantList{entryToVariant(sampleEntry(QStringLiteral("a.jpg"))),
                                           entryToVariant(sampleEntry(QStringLiteral("b.jpg")))}},
                             {QStringLiteral("initialIndex"), 1}};
    row("viewer deleted", "openViewer", "screen", "ViewerPageView", viewer, true, true);
    // Leaving without an answer gives false rather than invalid, because the viewer's result is a
    // bool.
    row("viewer left", "openViewer", "screen", "ViewerPageView", viewer, none, false);

    // The call passes only the path, so the "root" entry set to false has to be added by
    // FolderPage::openFolder itself for this map to compare equal.
    const QVariantMap folder{{QStringLiteral("path"), QStringLiteral("/Фото/2024")},
                             {QStringLiteral("root"), false}};
    row("folder page", "openFolder", "screen", "FolderPageView", folder, none, none);

    const QVariantMap entry{
        {QStringLiteral("entry"), entryToVariant(sampleEntry(QStringLiteral("a.jpg")))}};
    row("share", "shareDialog", "dialog", "ShareDialogView", entry, none, none);

    // The download dialog gets the share properties plus the target path.
    QVariantMap download = entry;
    download.insert(QStringLiteral("target"), QStringLiteral("/home/u/Загрузки/a.jpg"));
    row("download written", "downloadDialog", "dialog", "DownloadDialogView", download, true, true);
    row("download closed", "downloadDialog", "dialog", "DownloadDialogView", download, none, false);

    // The file dialog answers file URLs; callers get local paths in the dialog's order.
    const QList<QUrl> urls{QUrl::fromLocalFile(QStringLiteral("/tmp/отчёт за май.pdf")),
                           QUrl::fromLocalFile(QStringLiteral("/tmp/a#1%.txt"))};
    const QStringList paths{QStringLiteral("/tmp/отчёт за май.pdf"),
                            QStringLiteral("/tmp/a#1%.txt")};
    // The second file name holds '#' and '%', which URL text would read as a fragment marker and
    // an escape; every form must still turn back into exactly these paths.
    const QVariantList urlTexts{urls.at(0).toString(), urls.at(1).toString()};
    row("files as urls", "pickFiles", "files", "", {}, QVariant::fromValue(urls), paths);
    row("files as url texts", "pickFiles", "files", "", {}, urlTexts, paths);
    row("files as paths", "pickFiles", "files", "", {}, paths, paths);
    // An empty answer list and no answer at all both give an empty QStringList, never an invalid
    // value.
    row("files cancelled", "pickFiles", "files", "", {}, QVariantList(), QStringList());
    row("files closed", "pickFiles", "files", "", {}, none, QStringList());
}

void TestRequests::requestAndAnswer() {
    QFETCH(QString, call);
    QFETCH(QString, kind);
    QFETCH(QString, name);
    QFETCH(QVariantMap, properties);
    QFETCH(QVariant, answer);
    QFETCH(QVariant, result);

    // The spies exist before ask because the request is emitted during ask itself.
    QSignalSpy screens(ui(), &QmlInteraction::screenRequested);
    QSignalSpy dialogs(ui(), &QmlInteraction::dialogRequested);
    QSignalSpy files(ui(), &QmlInteraction::filesRequested);
    Asked asked = ask(callAsVariant(call));

    // Anything other than "screen" or "dialog" is checked against the files spy.
    QSignalSpy &spy = kind == QStringLiteral("screen")   ? screens
                      : kind == QStringLiteral("dialog") ? dialogs
                                                         : files;
    // Exactly one signal over all three kinds: a call must not emit two requests.
    QCOMPARE(screens.size() + dialogs.size() + files.size(), 1);
    QCOMPARE(spy.size(), 1);
    const QVariantList request = spy.constFirst();
    // Argument 0 is the request id, 1 the name and 2 the properties; files requests are checked
    // only by their count.
    if (kind != QStringLiteral("files")) {
        QCOMPARE(request.at(1).toString(), name);
        QCOMPARE(request.at(2).toMap(), properties);
    }
    // Nothing answers until the test does, so the call must still be waiting here.
    QVERIFY(!asked.done());

    const int id = request.at(0).toInt();
    // The request's id routes the answer; a second answer with the same id must be ignored, so the
    // result is still converted from the first one.
    ui()->answer(id, answer);
    ui()->answer(id, QStringLiteral("второй ответ")); // a late second answer changes nothing
    // Polled, since the result may arrive only once the event loop runs.
    QTRY_VERIFY(asked.done());
    QCOMPARE(asked.value(), result);
    QCOMPARE(ui()->pendingCount(), 0);
}

// The real root window answering for pushed screens, dialogs and the file dialog, and the
// message bar's action button.
class TestGlue : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void screenAnswersWhenItLeaves_data();
    void screenAnswersWhenItLeaves();
    void stackedScreensAnswerOnceEach();
    void focusComesBackWhenScreenCloses();
    void dialogAnswersWhenItCloses_data();
    void dialogAnswersWhenItCloses();
    void fileDialogAnswers();
    void actionBarRunsItsActionOnce();
    void replacedOrHiddenBarDoesNotAct();
    // Last: it closes the window.
    void closingWindowAnswersItsScreens();

private:
    QQuickItem *topScreen() const;
    Asked pushScreen(const QString &label);
    QObject *findDialog(const char *name) const;
    QObject *snackBar() const;

    // Holds the files fileDialogAnswers creates, so that test depends on no existing files.
    QTemporaryDir m_dir;
    // Started in initTestCase and torn down last in cleanupTestCase.
    testsupport::InstalledSession m_session;
    std::unique_ptr<testsupport::QmlHarness> m_qml;
    // A QPointer because closingWindowAnswersItsScreens deletes the window, and cleanup must then
    // see null.
    QPointer<QQuickWindow> m_window;
    // Set to null before the window is deleted, so cleanup skips its depth check instead of
    // reading a destroyed item.
    QQuickItem *m_navigator = nullptr;
};

void TestGlue::initTestCase() {
    // The pattern ".*" matches every message, so any warning fails the test.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    QVERIFY(m_session.start());
    Interaction::setCurrent(ui());
    m_qml = std::make_unique<testsupport::QmlHarness>();
    m_window = m_qml->loadMain();
    // Exactly one root object: the main window loaded by the harness.
    QCOMPARE(m_qml->engine()->rootObjects().size(), 1);
    QVERIFY(m_window);
    m_navigator = m_window->findChild<QQuickItem *>(QStringLiteral("navigator"));
    QVERIFY(m_navigator);
    m_window->show();
    // The window must be active for the key clicks the tests send to reach it.
    m_window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    // Waits for the session to finish loading, so the first test starts from a settled window.
    QTRY_VERIFY(!AppSession::instance()->loading());
}

void TestGlue::init() {
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
}

void TestGlue::cleanup() {
    // Every test leaves the root alone on the stack and nothing waiting.
    if (m_window) Navigator::instance()->popToFirst();
    QTRY_VERIFY(!m_navigator || m_navigator->property("depth").toInt() == 1);
    QTRY_COMPARE(ui()->pendingCount(), 0);
}

void TestGlue::cleanupTestCase() {
    // The QML engine goes first, then the current Interaction is cleared, and only then is the
    // session torn down.
    m_qml.reset();
    Interaction::setCurrent(nullptr);
    m_session.tearDown();
}

QQuickItem *TestGlue::topScreen() const {
    // The item StackView shows on top; it stays null until a push has landed.
    return m_navigator->property("currentItem").value<QQuickItem *>();
}

// GlueTestScreen is a screen used only by these tests; its label shows which push is on top, and
// its objectName is checked as glueTestScreen.
Asked TestGlue::pushScreen(const QString &label) {
    const QVariantMap properties{{QStringLiteral("label"), label}};
    return ask(ui()->show(Interaction::Presentation::Screen, QStringLiteral("GlueTestScreen"),
                          properties));
}

QObject *TestGlue::findDialog(const char *name) const {
    return m_window->findChild<QObject *>(QString::fromLatin1(name));
}

QObject *TestGlue::snackBar() const {
    // The bar now shown, or null when the host is missing or nothing is shown.
    QObject *host = m_window->findChild<QObject *>(QStringLiteral("snackBarHost"));
    return host ? host->property("current").value<QObject *>() : nullptr;
}

void TestGlue::screenAnswersWhenItLeaves_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QVariant>("answer"); // put into the screen before it leaves
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("own pop with answer")
        << "pop" << QVariant(QStringLiteral("/Фото")) << QVariant(QStringLiteral("/Фото"));
    QTest::newRow("own pop without answer") << "pop" << QVariant() << QVariant();
    // Rows whose answer is valid set it on the screen first; the expected value is whatever the
    // screen holds when it leaves, however it leaves.
    QTest::newRow("Alt+Left") << "alt-left" << QVariant(true) << QVariant(true);
    QTest::newRow("Escape") << "escape" << QVariant(true) << QVariant(true);
    QTest::newRow("mouse back button") << "mouse-back" << QVariant() << QVariant();
    QTest::newRow("pop to first") << "first" << QVariant() << QVariant();
}

void TestGlue::screenAnswersWhenItLeaves() {
    QFETCH(QString, how);
    QFETCH(QVariant, answer);
    QFETCH(QVariant, expected);

    Asked asked = pushScreen(QStringLiteral("экран"));
    // Pushing goes through QML, so the test waits until the new screen is on top.
    QTRY_VERIFY(topScreen() && topScreen()->objectName() == QStringLiteral("glueTestScreen"));
    QPointer<QQuickItem> screen = topScreen();
    QCOMPARE(screen->property("label").toString(), QStringLiteral("экран"));
    // Without a set answer the screen answers an invalid QVariant, as in the rows without one.
    if (answer.isValid()) screen->setProperty("answer", answer);
    QVERIFY(!asked.done());

    if (how == QStringLiteral("pop")) {
        Navigator::instance()->pop();
    } else if (how == QStringLiteral("alt-left")) {
        QTest::keyClick(m_window, Qt::Key_Left, Qt::AltModifier);
    } else if (how == QStringLiteral("escape")) {
        // Escape reaches the screen only once it has active focus.
        QTRY_VERIFY(screen->hasActiveFocus());
        QTest::keyClick(m_window, Qt::Key_Escape);
    } else if (how == QStringLiteral("mouse-back")) {
        // The back button pressed at a point inside the window pops the screen just like Alt+Left.
        QTest::mouseClick(m_window, Qt::BackButton, {}, QPoint(200, 200));
    } else {
        Navigator::instance()->popToFirst();
    }
    QTRY_VERIFY(asked.done());
    QCOMPARE(asked.value(), expected);
    // The stack is already back to the root alone by the time the request is answered.
    QCOMPARE(m_navigator->property("depth").toInt(), 1);
    QTRY_VERIFY(!screen); // StackView removes it after its transition
}

void TestGlue::stackedScreensAnswerOnceEach() {
    Asked first = pushScreen(QStringLiteral("первый"));
    QTRY_VERIFY(topScreen() && topScreen()->property("label") == QStringLiteral("первый"));
    topScreen()->setProperty("answer", QStringLiteral("/A"));
    Asked second = pushScreen(QStringLiteral("второй"));
    QTRY_VERIFY(topScreen() && topScreen()->property("label") == QStringLiteral("второй"));
    topScreen()->setProperty("answer", QStringLiteral("/B"));
    Asked third = pushScreen(QStringLiteral("третий"));
    QTRY_VERIFY(topScreen() && topScreen()->property("label") == QStringLiteral("третий"));
    // Depth 4 is the root plus the three pushed screens.
    QCOMPARE(m_navigator->property("depth").toInt(), 4);

    // The top one leaves alone; the others keep waiting.
    QTest::keyClick(m_window, Qt::Key_Left, Qt::AltModifier);
    QTRY_VERIFY(third.done());
    QCOMPARE(third.value(), QVariant());
    // Lets queued events run, so a first or second screen answered by mistake would show up in the
    // check below.
    QTest::qWait(0);
    QVERIFY(!first.done() && !second.done());
    // The first and second requests remain registered while they wait.
    QCOMPARE(ui()->pendingCount(), 2);

    // The session ending takes both at once; each answers what it holds.
    Navigator::instance()->popToFirst();
    QTRY_VERIFY(first.done() && second.done());
    QCOMPARE(first.value(), QVariant(QStringLiteral("/A")));
    QCOMPARE(second.value(), QVariant(QStringLiteral("/B")));
    QCOMPARE(ui()->pendingCount(), 0);
}

// A pushed screen takes the keyboard; when it closes, the keyboard is back where it was on the
// screen below, and Escape on the first screen closes nothing.
void TestGlue::focusComesBackWhenScreenCloses() {
    // Signed out: the connect screen, its cursor in a field.
    QTRY_VERIFY(m_window->activeFocusItem() &&
                m_window->activeFocusItem()->inherits("QQuickTextField"));
    // Moves focus to the next field in the chain, so the check below proves that focus comes back
    // to this field and not just to the first field.
    QPointer<QQuickItem> field = m_window->activeFocusItem()->nextItemInFocusChain(true);
    QVERIFY(field);
    field->forceActiveFocus(Qt::TabFocusReason);
    QTRY_COMPARE(m_window->activeFocusItem(), field.data());

    Asked first = pushScreen(QStringLiteral("первый"));
    QTRY_VERIFY(topScreen() && topScreen()->property("label") == QStringLiteral("первый"));
    QTRY_VERIFY(topScreen()->hasActiveFocus());
    Asked second = pushScreen(QStringLiteral("второй"));
    QTRY_VERIFY(topScreen() && topScreen()->property("label") == QStringLiteral("второй"));
    QTRY_VERIFY(topScreen()->hasActiveFocus());

    // Each Escape closes only the top screen, and the screen below gets focus back.
    QTest::keyClick(m_window, Qt::Key_Escape);
    QTRY_VERIFY(second.done());
    QTRY_VERIFY(topScreen()->property("label") == QStringLiteral("первый"));
    QTRY_VERIFY(topScreen()->hasActiveFocus());
    QTest::keyClick(m_window, Qt::Key_Escape);
    QTRY_VERIFY(first.done());
    QTRY_COMPARE(m_window->activeFocusItem(), field.data());
    // Escape on the root screen pops nothing and leaves focus on the field.
    QTest::keyClick(m_window, Qt::Key_Escape);
    QCOMPARE(m_navigator->property("depth").toInt(), 1);
    QCOMPARE(m_window->activeFocusItem(), field.data());
}

void TestGlue::dialogAnswersWhenItCloses_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QVariant>("answer");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("closes itself") << "close" << QVariant(true) << QVariant(true);
    QTest::newRow("Escape") << "escape" << QVariant() << QVariant();
    // The last row closes the dialog through popToFirst, which dismisses open dialogs along with
    // screens.
    QTest::newRow("dismissed with every dialog") << "dismiss" << QVariant() << QVariant();
}

void TestGlue::dialogAnswersWhenItCloses() {
    QFETCH(QString, how);
    QFETCH(QVariant, answer);
    QFETCH(QVariant, expected);

    Asked asked =
        ask(ui()->show(Interaction::Presentation::Dialog, QStringLiteral("GlueTestDialog"),
                       {{QStringLiteral("label"), QStringLiteral("Диалог")}}));
    // The dialog shows its label as its title; the test waits for it to finish opening before it
    // sets an answer.
    QPointer<QObject> dialog = findDialog("glueTestDialog");
    QVERIFY(dialog);
    QCOMPARE(dialog->property("title").toString(), QStringLiteral("Диалог"));
    QTRY_VERIFY(dialog->property("opened").toBool());
    if (answer.isValid()) dialog->setProperty("answer", answer);

    // Closing by itself returns the set answer, while Escape and dismissal give no answer.
    if (how == QStringLiteral("close"))
        QMetaObject::invokeMethod(dialog, "close");
    else if (how == QStringLiteral("escape"))
        QTest::keyClick(m_window, Qt::Key_Escape);
    else
        Navigator::instance()->popToFirst();
    QTRY_VERIFY(asked.done());
    QCOMPARE(asked.value(), expected);
    QTRY_VERIFY(!dialog);
}

void TestGlue::fileDialogAnswers() {
    QDir dir(m_dir.path());
    QVERIFY(dir.mkpath(QStringLiteral("выбор")));
    const QString file = dir.filePath(QStringLiteral("выбор/отчёт за май.pdf"));
    {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
    }

    // Cancelled: an empty list.
    Asked cancelled = ask(callAsVariant(QStringLiteral("pickFiles")));
    QPointer<QObject> dialog = findDialog("filesDialog");
    QVERIFY(dialog);
    QCOMPARE(dialog->property("title").toString(), QStringLiteral("Выберите файлы"));
    QTRY_VERIFY(dialog->property("visible").toBool());
    // Escape cancels the file dialog.
    QTest::keyClick(m_window, Qt::Key_Escape);
    QTRY_VERIFY(cancelled.done());
    QCOMPARE(cancelled.value(), QVariant(QStringList()));
    QTRY_VERIFY(!dialog);

    // Accepted: the chosen files as local paths. Where the system has no file dialog of its
    // own, Qt Quick draws one: pick the file in its list and open it.
    Asked chosen = ask(callAsVariant(QStringLiteral("pickFiles")));
    dialog = findDialog("filesDialog");
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->property("visible").toBool());
    // Points the dialog at the folder holding only the new file, so delegate 0 is that file, as
    // the name check confirms.
    dialog->setProperty("currentFolder", QUrl::fromLocalFile(QFileInfo(file).absolutePath()));
    QQuickItem *row = nullptr;
    // The assignment sits inside the polled condition, so row keeps the delegate once it appears.
    QTRY_VERIFY((row = findItem(m_window->contentItem(), QStringLiteral("fileDialogDelegate0"))));
    QTRY_COMPARE(row->property("fileName").toString(), QFileInfo(file).fileName());
    // A click on the row selects the file, and Return accepts the dialog.
    QTest::mouseClick(m_window, Qt::LeftButton, {},
                      row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint());
    QTest::keyClick(m_window, Qt::Key_Return);
    QTRY_VERIFY(chosen.done());
    // The answer comes back as the local path of the created file.
    QCOMPARE(chosen.value(), QVariant(QStringList{file}));
    QTRY_VERIFY(!dialog);

    // Dismissed with every dialog: an empty list.
    Asked dismissed = ask(callAsVariant(QStringLiteral("pickFiles")));
    dialog = findDialog("filesDialog");
    QVERIFY(dialog);
    // popToFirst dismisses the file dialog too, and that also gives an empty list.
    Navigator::instance()->popToFirst();
    QTRY_VERIFY(dismissed.done());
    QCOMPARE(dismissed.value(), QVariant(QStringList()));
    QTRY_VERIFY(!dialog);
}

void TestGlue::actionBarRunsItsActionOnce() {
    // The action lambda only counts its runs, so the test can check it runs exactly once.
    int runs = 0;
    Messenger::instance()->showAction(
        QStringLiteral("Сохранено: отчёт.pdf"), QStringLiteral("Показать"), [&runs] { ++runs; }, 0);
    QPointer<QObject> bar = snackBar();
    QVERIFY(bar);
    QCOMPARE(bar->property("text").toString(), QStringLiteral("Сохранено: отчёт.pdf"));
    auto *button = bar->findChild<QQuickItem *>(QStringLiteral("snackAction"));
    QVERIFY(button);
    QVERIFY(button->isVisible());
    QCOMPARE(button->property("text").toString(), QStringLiteral("Показать"));
    // The button's accessible name must be its visible text.
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(button);
    QVERIFY(accessible);
    QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Показать"));
    QVERIFY(button->isEnabled());
    // The test clicks only after the bar is fully shown.
    QTRY_COMPARE(bar->property("opacity").toReal(), 1.0); // fully in

    const QPoint centre =
        button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
    QTest::mouseClick(m_window, Qt::LeftButton, {}, centre);
    QTRY_COMPARE(runs, 1);
    // After the first click the bar starts leaving and its button is disabled, so the second click
    // at the same point must not run the action again.
    QVERIFY(bar->property("leaving").toBool());
    QVERIFY(!button->isEnabled());
    QTest::mouseClick(m_window, Qt::LeftButton, {}, centre);
    // The bar is gone after it leaves, and the count is still one.
    QTRY_VERIFY(!bar);
    QCOMPARE(runs, 1);
}

void TestGlue::replacedOrHiddenBarDoesNotAct() {
    int firstRuns = 0;
    int secondRuns = 0;
    Messenger::instance()->showAction(
        QStringLiteral("Первое"), QStringLiteral("Показать"), [&firstRuns] { ++firstRuns; }, 0);
    QPointer<QObject> first = snackBar();
    QVERIFY(first);
    QPointer<QQuickItem> firstButton =
        first->findChild<QQuickItem *>(QStringLiteral("snackAction"));
    QVERIFY(firstButton);

    Messenger::instance()->showAction(
        QStringLiteral("Второе"), QStringLiteral("Открыть"), [&secondRuns] { ++secondRuns; }, 0);
    // A new showAction replaces the current bar with a different object and sets the old one
    // leaving.
    QPointer<QObject> second = snackBar();
    QVERIFY(second && second != first);
    QVERIFY(first->property("leaving").toBool());
    // Even a press that reaches the old bar's button runs nothing.
    if (firstButton) QMetaObject::invokeMethod(firstButton, "clicked");
    QTRY_VERIFY(!first);

    // hide sets the current bar leaving, and it goes away the same way as a replaced one.
    Messenger::instance()->hide();
    QVERIFY(second->property("leaving").toBool());
    QTRY_VERIFY(!second);
    QVERIFY(!snackBar());
    // Lets queued calls run before the counts are checked, so a late action would be counted.
    QTest::qWait(0);
    QCOMPARE(firstRuns, 0);
    QCOMPARE(secondRuns, 0);
}

void TestGlue::closingWindowAnswersItsScreens() {
    Asked asked = pushScreen(QStringLiteral("последний"));
    QTRY_VERIFY(topScreen() && topScreen()->property("label") == QStringLiteral("последний"));
    topScreen()->setProperty("answer", QStringLiteral("/Последний"));
    // Cleared first, so cleanup afterwards does not touch the navigator destroyed along with the
    // window.
    m_navigator = nullptr;
    // A screen still on the stack when the window is destroyed must answer with what it holds.
    delete m_window;
    QTRY_VERIFY(asked.done());
    QCOMPARE(asked.value(), QVariant(QStringLiteral("/Последний")));
}

// Both classes run in one QGuiApplication, and main returns the total number of failures, 0 when
// all pass.
int main(int argc, char *argv[]) {
    QGuiApplication app(argc, argv);
    TestRequests requests;
    TestGlue glue;
    int failed = QTest::qExec(&requests, argc, argv);
    failed += QTest::qExec(&glue, argc, argv);
    return failed;
}

#include "test_glue.moc"
