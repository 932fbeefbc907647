/*
 * Qt Test suite that loads the module's QML views through one shared QmlHarness over a single
 * installed session, then checks that each view loads without warnings and reflects the state of
 * its controller. initTestCase starts the session before it builds the harness, and
 * cleanupTestCase drops the harness before it tears the session down. init runs before every test
 * function and turns any warning into a failure. The tests create views inside sized QQuickWindows
 * and drive controllers such as ConnectScreen or the Messenger singleton. They read results back
 * through objectName lookups, item properties or accessibility interfaces.
 */
#include "appsession.h"
#include "connect/connectscreen.h"
#include "coro.h"
#include "installedsession.h"
#include "messenger.h"
#include "qmlharness.h"
#include "server.h"
#include "shell/homeshell.h"

#include <QAccessible>
#include <QColor>
#include <QDir>
#include <QFont>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTest>

#include <memory>

using testsupport::child;

// Every view loads without a single QML warning and shows its controller's state.
class TestViews : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void loadsWithoutWarnings_data();
    void loadsWithoutWarnings();
    void rootShowsConnectScreenAfterLoad();
    void connectViewShowsError();
    void connectViewFocusesWhereTypingStarts_data();
    void connectViewFocusesWhereTypingStarts();
    void connectViewWhileBusy();
    void connectViewModeSwitchKeepsTexts();
    void connectViewNamedForScreenReaders();
    void passwordTextHiddenFromScreenReaders_data();
    void passwordTextHiddenFromScreenReaders();
    void snackBarReplacesShownBar();

private:
    // Creates the named component with no host window, unlike the window-taking overload the other
    // tests call on the harness.
    std::unique_ptr<QObject> create(const QString &name, const QVariantMap &properties = {}) {
        return m_qml->create(name, properties);
    }

    // Started once for the whole class and shared by every test; tests reach its load() and
    // prefs() through operator->.
    testsupport::InstalledSession m_session;
    // Built only after the session has started and destroyed before the session is torn down.
    std::unique_ptr<testsupport::QmlHarness> m_qml;
};

void TestViews::initTestCase() {
    // Stops the whole class if the session cannot start, since the harness below needs it.
    QVERIFY(m_session.start());
    m_qml = std::make_unique<testsupport::QmlHarness>();
}

void TestViews::init() {
    // The pattern matches any message, so any warning logged during the current test function
    // fails it.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
}

void TestViews::cleanupTestCase() {
    // Releases the harness and its objects first, in reverse of the order initTestCase set them
    // up.
    m_qml.reset();
    m_session.tearDown();
}

// Every screen and dialog of the module (its *View.qml files, whatever folder holds them) and
// the other files that stand on their own.
void TestViews::loadsWithoutWarnings_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("needsShell");
    // Only names ending in View.qml count, case-sensitively, and only files are listed.
    const QStringList views =
        QDir(QStringLiteral(":/qt/qml/Kiruno"))
            .entryList({QStringLiteral("*View.qml")}, QDir::Files | QDir::CaseSensitive);
    // Guards against an empty listing, which would produce zero rows and let the test pass
    // vacuously.
    QVERIFY2(views.contains(QStringLiteral("ConnectScreenView.qml")), "no views in the resources");
    for (const QString &file : views) {
        // Drops the ".qml" suffix, so "ConnectScreenView.qml" becomes the component name
        // "ConnectScreenView".
        const QString name = file.chopped(4);
        QTest::newRow(qPrintable(name)) << name << false;
    }
    for (const char *name :
         {"Splash", "RootSwitch", "IconField", "SectionPage", "SnackBarHost", "SnackBar"})
        QTest::newRow(name) << QString::fromLatin1(name) << false;
    // These two rows set needsShell, so they receive the HomeShell below as their controller.
    QTest::newRow("NavRail") << QStringLiteral("NavRail") << true;
    QTest::newRow("NavBar") << QStringLiteral("NavBar") << true;
}

void TestViews::loadsWithoutWarnings() {
    QFETCH(QString, name);
    QFETCH(bool, needsShell);
    // Declared before the window and the created object, so it is destroyed after both and the
    // controller pointer stays valid for the view's lifetime.
    HomeShell shell;
    QVariantMap properties{{QStringLiteral("width"), 800.0}, {QStringLiteral("height"), 600.0}};
    if (name == QStringLiteral("SectionPage"))
        properties.insert(QStringLiteral("destination"), HomeShell::destinations().at(4));
    if (needsShell) properties.insert(QStringLiteral("controller"), QVariant::fromValue(&shell));
    // Made inside a sized window, as the views are in the program.
    QQuickWindow window;
    std::unique_ptr<QObject> object = m_qml->create(name, properties, window, {800, 600});
    QVERIFY(object);
    // Lets queued work and deferred bindings run while the warning check is still armed, so
    // warnings they raise also fail the row.
    QCoreApplication::processEvents();
}

void TestViews::rootShowsConnectScreenAfterLoad() {
    QQuickWindow *window = m_qml->loadMain();
    // Exactly one root object must exist after loading the main file.
    QCOMPARE(m_qml->engine()->rootObjects().size(), 1);
    QVERIFY(window);
    QCOMPARE(window->title(), QStringLiteral("Кируно"));
    QCOMPARE(window->size(), QSize(1280, 800));
    QVERIFY(!window->isVisible()); // the program shows it
    // Nothing stored: the load ends signed out and the root swaps the splash for sign-in.
    QTRY_VERIFY(!AppSession::instance()->loading());
    // Waits for the connect screen to appear and the splash to be removed, because the swap
    // happens after loading finishes.
    QTRY_VERIFY(child(window, "connectScreen"));
    QTRY_VERIFY(!child(window, "splash"));
    QVERIFY(!child(window, "homeShell"));
    // Button texts appear as written, not in Material's capitals.
    int buttons = 0;
    // Scans every item and counts only abstract buttons with one of the two mode texts, so labels
    // that merely share the text are skipped.
    const QList<QQuickItem *> items = window->findChildren<QQuickItem *>();
    for (QQuickItem *item : items) {
        const QString text = item->property("text").toString();
        if (text != QStringLiteral("Логин и пароль") && text != QStringLiteral("Код")) continue;
        if (!item->inherits("QQuickAbstractButton")) continue;
        ++buttons;
        QCOMPARE(item->property("font").value<QFont>().capitalization(), QFont::MixedCase);
    }
    // Two matching buttons in total, each already checked for mixed case.
    QCOMPARE(buttons, 2);
}

// The cursor starts in the address, or in the login when the last address is known.
void TestViews::connectViewFocusesWhereTypingStarts_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("focused");
    // An empty stored value means the preference is removed rather than set to an empty string.
    QTest::newRow("first run") << QString() << "serverField";
    QTest::newRow("address known") << "http://127.0.0.1:8080"
                                   << "loginField";
}

void TestViews::connectViewFocusesWhereTypingStarts() {
    QFETCH(QString, stored);
    QFETCH(QString, focused);
    // Runs the session's load to completion before the preference is changed, so the view created
    // next sees the value this row chose.
    testsupport::run(m_session->load());
    if (stored.isEmpty())
        m_session->prefs()->remove(QStringLiteral("server"));
    else
        m_session->prefs()->setString(QStringLiteral("server"), stored);
    QQuickWindow window;
    std::unique_ptr<QObject> view =
        m_qml->create(QStringLiteral("ConnectScreenView"), {}, window, QSize(800, 600));
    QVERIFY(view);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QQuickItem *field = child(view.get(), focused);
    QVERIFY(field);
    // The field wraps an inner editor exposed as "input"; focus is checked on that editor, not on
    // the wrapper.
    auto *input = field->property("input").value<QQuickItem *>();
    QTRY_VERIFY(input && input->hasActiveFocus());
    // Removes the address again so later tests do not start with one stored.
    m_session->prefs()->remove(QStringLiteral("server"));
}

void TestViews::connectViewShowsError() {
    auto view = create(QStringLiteral("ConnectScreenView"));
    QVERIFY(view);
    auto *screen = view->property("controller").value<ConnectScreen *>();
    QVERIFY(screen);
    QQuickItem *error = child(view.get(), "errorLine");
    QVERIFY(error);
    QVERIFY(!error->isVisible());
    // A whitespace-only address, which the controller rejects with the error text checked below.
    screen->setServerField(QStringLiteral("  "));
    screen->startConnect();
    // Waits for the attempt to end, because the error line is only checked afterwards.
    QTRY_VERIFY(!screen->busy());
    QVERIFY(error->isVisible());
    QCOMPARE(error->property("text").toString(),
             QStringLiteral("Введите адрес сервера, например 192.168.1.10:8080"));
}

void TestViews::connectViewWhileBusy() {
    testsupport::Server server;
    QVERIFY(server.start());
    // Delays the test server by 1500 ms, so the busy state lasts long enough to be seen.
    devserver::Fault stall;
    stall.kind = devserver::Fault::Kind::StallHead;
    stall.stallMs = 1500;
    server->addFault(stall);

    auto view = create(QStringLiteral("ConnectScreenView"));
    QVERIFY(view);
    auto *screen = view->property("controller").value<ConnectScreen *>();
    QQuickItem *button = child(view.get(), "connectButton");
    QQuickItem *spinner = child(view.get(), "connectBusy");
    QVERIFY(button && spinner);
    QVERIFY(button->isEnabled());
    QCOMPARE(button->property("text").toString(), QStringLiteral("Подключиться"));
    screen->setServerField(server->baseUrl());
    screen->startConnect();
    // Checked straight after startConnect, before control returns to the event loop.
    QVERIFY(screen->busy());
    QVERIFY(!button->isEnabled());
    QVERIFY(spinner->isVisible());
    // The 20-second limit leaves wide margin over the 1500 ms stall.
    QTRY_VERIFY_WITH_TIMEOUT(!screen->busy(), 20000);
    QVERIFY(button->isEnabled());
    QVERIFY(!spinner->isVisible());
}

void TestViews::connectViewModeSwitchKeepsTexts() {
    auto view = create(QStringLiteral("ConnectScreenView"));
    QVERIFY(view);
    auto *screen = view->property("controller").value<ConnectScreen *>();
    QQuickItem *login = child(view.get(), "loginField");
    QQuickItem *code = child(view.get(), "codeField");
    QQuickItem *modes = child(view.get(), "modeBar");
    QVERIFY(login && code && modes);
    screen->setLoginField(QStringLiteral("demo"));
    screen->setCodeField(QStringLiteral("w3ph-n6tb"));
    // Starts in login mode: the login field is shown, the code field is hidden and the tab index
    // is 0.
    QVERIFY(login->isVisible() && !code->isVisible());
    QCOMPARE(modes->property("currentIndex").toInt(), 0);
    screen->setPairMode(true);
    QVERIFY(!login->isVisible() && code->isVisible());
    QCOMPARE(modes->property("currentIndex").toInt(), 1);
    // The code typed earlier, while the field was hidden, is shown once pair mode makes it
    // visible.
    QCOMPARE(code->property("text").toString(), QStringLiteral("w3ph-n6tb"));
    screen->setPairMode(false);
    QCOMPARE(login->property("text").toString(), QStringLiteral("demo"));
    // Switching back keeps the code in the controller as well as the login text in the view.
    QCOMPARE(screen->codeField(), QStringLiteral("w3ph-n6tb"));
}

// A screen reader hears every field by its label, the password field too (as a password
// field), and its Press action works the tab and the button.
void TestViews::connectViewNamedForScreenReaders() {
    QAccessible::setActive(true);
    QQuickWindow window;
    std::unique_ptr<QObject> view =
        m_qml->create(QStringLiteral("ConnectScreenView"), {}, window, QSize(800, 600));
    QVERIFY(view);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *screen = view->property("controller").value<ConnectScreen *>();
    // Uses the inner "input" editor when the item has one, otherwise the item itself, as for the
    // connect button.
    const auto accessible = [&](const char *name) {
        QQuickItem *item = child(view.get(), name);
        if (item && item->property("input").isValid())
            item = item->property("input").value<QQuickItem *>();
        return QAccessible::queryAccessibleInterface(item);
    };
    const QList<std::pair<const char *, QString>> fields{
        {"serverField", QStringLiteral("Адрес сервера")},
        {"loginField", QStringLiteral("Логин")},
        {"passwordField", QStringLiteral("Пароль")}};
    for (const auto &[name, label] : fields) {
        QAccessibleInterface *field = accessible(name);
        QVERIFY(field);
        QCOMPARE(field->text(QAccessible::Name), label);
        QCOMPARE(field->role(), QAccessible::EditableText);
        // Only the row labelled "Пароль" may carry the passwordEdit state.
        QCOMPARE(bool(field->state().passwordEdit), label == QStringLiteral("Пароль"));
    }

    QAccessibleInterface *code = nullptr;
    // Finds the "Код" tab; if several items matched, the last one found would win.
    for (QQuickItem *item : view->findChildren<QQuickItem *>())
        if (item->inherits("QQuickTabButton") && item->property("text") == QStringLiteral("Код"))
            code = QAccessible::queryAccessibleInterface(item);
    QVERIFY(code && code->actionInterface());
    // Pressing the tab through its accessible action must switch the controller to pair mode.
    code->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QVERIFY(screen->pairMode());

    QAccessibleInterface *button = accessible("connectButton");
    QCOMPARE(button->text(QAccessible::Name), QStringLiteral("Подключиться"));
    // A blank address, so pressing the button produces the validation error instead of a network
    // attempt.
    screen->setServerField(QStringLiteral(" "));
    button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTRY_COMPARE(child(view.get(), "errorLine")->property("text").toString(),
                 QStringLiteral("Введите адрес сервера, например 192.168.1.10:8080"));
    QAccessible::setActive(false);
}

// A screen reader reads only what a password field shows, its mask, never the typed text;
// the field keeps its name and password role, and a plain field reads as typed.
void TestViews::passwordTextHiddenFromScreenReaders_data() {
    QTest::addColumn<QString>("field"); // "connect": the sign-in screen's; "later": masked late
    QTest::newRow("sign-in password") << "connect";
    QTest::newRow("field masked after it was first read") << "later";
}

void TestViews::passwordTextHiddenFromScreenReaders() {
    QFETCH(QString, field);
    QAccessible::setActive(true);
    QQuickWindow window;
    std::unique_ptr<QObject> view;
    // Owns the window the harness builds for the "later" row; password and plain point into
    // whichever window the row used.
    std::unique_ptr<QQuickWindow> own;
    QQuickItem *password = nullptr;
    QQuickItem *plain = nullptr;
    if (field == u"connect") {
        view = m_qml->create(QStringLiteral("ConnectScreenView"), {}, window, QSize(800, 600));
        QVERIFY(view);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        password = child(view.get(), "passwordField")->property("input").value<QQuickItem *>();
        plain = child(view.get(), "loginField")->property("input").value<QQuickItem *>();
    } else {
        own = m_qml->window("Column { TextField { objectName: \"secret\"; width: 200; "
                            "Accessible.name: \"Пароль\" } TextField { objectName: \"plain\"; "
                            "width: 200; Accessible.name: \"Логин\" } }",
                            QSize(400, 200));
        QVERIFY(own);
        password = testsupport::findItem(own->contentItem(), QStringLiteral("secret"));
        plain = testsupport::findItem(own->contentItem(), QStringLiteral("plain"));
    }
    QVERIFY(password && plain);
    // Taken from the item, because the two rows put the fields in different windows.
    QQuickWindow *shown = password->window();
    shown->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(shown));
    QAccessibleInterface *secret = QAccessible::queryAccessibleInterface(password);
    QVERIFY(secret && secret->textInterface());
    if (field == u"later") {
        // The accessible interface is queried while the field is still plain, with an empty value,
        // and the field is masked only afterwards.
        QCOMPARE(secret->text(QAccessible::Value), QString());
        password->setProperty("echoMode", 2); // TextInput.Password
    }
    // Sends each character as a key click with Key_unknown and the character as its text, so
    // Cyrillic and punctuation arrive unchanged.
    const auto type = [shown](const QString &text) {
        for (const QChar ch : text)
            QTest::sendKeyEvent(QTest::Click, shown, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    };
    const QString typed = QStringLiteral("Тайна-42");
    password->forceActiveFocus();
    type(typed);
    QTRY_COMPARE(password->property("text").toString(), typed);
    plain->forceActiveFocus();
    type(QStringLiteral("demo"));
    QTRY_COMPARE(plain->property("text").toString(), QStringLiteral("demo"));

    QAccessibleTextInterface *text = secret->textInterface();
    // Three ways a screen reader can read the text: the Value, the whole text by character count,
    // and a slice as long as the typed secret.
    const QStringList read{secret->text(QAccessible::Value), text->text(0, text->characterCount()),
                           text->text(0, typed.size())};
    // Fails if any character of "Тайна-42", such as "Т" or "4", shows up in any of the three
    // reads.
    for (const QString &r : read)
        for (const QChar ch : typed)
            QVERIFY2(!r.contains(ch), qPrintable(QStringLiteral("the screen reader reads ") + r));
    // The count must be either 0 or the secret's length of 8, the number of mask characters.
    QVERIFY(text->characterCount() == 0 || text->characterCount() == typed.size());
    QCOMPARE(secret->text(QAccessible::Name), QStringLiteral("Пароль"));
    QVERIFY(secret->state().passwordEdit);
    QAccessibleInterface *login = QAccessible::queryAccessibleInterface(plain);
    // The plain field, in contrast, reads back exactly what was typed.
    QCOMPARE(login->text(QAccessible::Value), QStringLiteral("demo"));
    QCOMPARE(login->textInterface()->text(0, 4), QStringLiteral("demo"));
    QAccessible::setActive(false);
}

void TestViews::snackBarReplacesShownBar() {
    auto host = create(QStringLiteral("SnackBarHost"),
                       {{QStringLiteral("width"), 800.0}, {QStringLiteral("height"), 600.0}});
    QVERIFY(host);
    Messenger::instance()->showSnack(QStringLiteral("Первое"));
    // A QPointer becomes null when the bar is destroyed, which lets QTRY_VERIFY below wait for
    // that destruction.
    QPointer<QObject> first = host->property("current").value<QObject *>();
    QVERIFY(first);
    QCOMPARE(first->property("text").toString(), QStringLiteral("Первое"));
    // A normal snack uses Messenger::kSnackMs; the error snack below uses kErrorMs and a fixed red
    // colour.
    QCOMPARE(first->property("durationMs").toInt(), Messenger::kSnackMs);

    Messenger::instance()->showSnack(QStringLiteral("Ошибка"), true);
    auto *second = host->property("current").value<QObject *>();
    QVERIFY(second && second != first);
    QCOMPARE(second->property("durationMs").toInt(), Messenger::kErrorMs);
    QCOMPARE(second->property("color").value<QColor>(), QColor(0xB3, 0x26, 0x1E));
    // The first leaves at once, without waiting for its time to run out.
    QVERIFY(first->property("leaving").toBool());
    QTRY_VERIFY(!first);

    // Emitting hideCurrent directly clears the current bar at once, with no wait.
    emit Messenger::instance()->hideCurrent();
    QVERIFY(host->property("current").value<QObject *>() == nullptr);
}

QTEST_MAIN(TestViews)
#include "test_views.moc"
