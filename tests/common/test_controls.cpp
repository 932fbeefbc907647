/*
 * Qt Test suite for the app's QML controls and the C++ rules behind them: prompt text handling,
 * list cursor keys, the storage bar, the icon provider, dialogs driven through QmlInteraction,
 * thumbnail decoding and fetching, and which origins receive the bearer token. initTestCase starts
 * the fixture without signing in, creates one QML harness for the whole run and makes
 * QmlInteraction the current Interaction. init makes any warning fail the test, and each test
 * builds its window through show(), which cleanup discards after every row. Thumbnail and token
 * tests check the fixture's recorded server requests, while OtherOrigin, a loopback httplib
 * server, plays a foreign origin.
 */
#include "appsession.h"
#include "common/entryvariant.h"
#include "common/iconprovider.h"
#include "common/listcursor.h"
#include "common/storageusage.h"
#include "common/thumbimage.h"
#include "common/thumbnailaccess.h"
#include "common/thumbsource.h"
#include "coro.h"
#include "entry.h"
#include "interaction.h"
#include "navigator.h"
#include "qmlharness.h"
#include "shell/qmlinteraction.h"
#include "shell/theme.h"
#include "signedin.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <httplib.h>

#include <cmath>
#include <memory>
#include <mutex>
#include <thread>

using namespace Qt::StringLiterals;

// Lets QTest::addColumn and QFETCH carry std::optional<QString>, which acceptPrompt_data and
// prompt_data use for "accepted or cancelled" answers.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Encodes a solid-colour RGB32 picture of the given size as PNG bytes. fileThumbFromServer checks
// screen pixels against this exact fill colour, within 2 per channel, so a change here must be
// made there too.
QByteArray pngOf(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(0x3A, 0x55, 0xE8));
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

// A plain HTTP server on loopback for the origin rules: records the Authorization header
// of every request and redirects where it is told to.
class OtherOrigin {
public:
    // Routes are registered before binding. bind_to_any_port runs on the calling thread and picks
    // a free loopback port, so m_port is known before the constructor returns; only accepting
    // requests runs on m_thread.
    OtherOrigin() {
        m_server.Get("/img", [this](const httplib::Request &req, httplib::Response &res) {
            record(req);
            res.set_content(pngOf(8, 8).toStdString(), "image/png");
        });
        // A redirect that stays within this origin; a client that follows it also requests /img.
        m_server.Get("/same", [this](const httplib::Request &req, httplib::Response &res) {
            record(req);
            res.set_redirect("/img");
        });
        // Redirects to whatever setAwayTarget last stored. The handler reads m_awayTarget on the
        // server thread, so the target must be set before the request is issued.
        m_server.Get("/away", [this](const httplib::Request &req, httplib::Response &res) {
            record(req);
            res.set_redirect(m_awayTarget);
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    // stop() has to come before join(), because listen_after_bind only returns once the server is
    // stopped.
    ~OtherOrigin() {
        m_server.stop();
        m_thread.join();
    }
    QString url(const QString &path) const {
        return u"http://127.0.0.1:%1%2"_s.arg(m_port).arg(path);
    }
    void setAwayTarget(const QString &url) { m_awayTarget = url.toStdString(); }
    // path → Authorization header ("" when absent), in arrival order.
    QList<QPair<QString, QString>> seen() const {
        // Handlers append from the server thread, so the list is copied out under the lock.
        const std::lock_guard lock(m_mutex);
        return m_seen;
    }

private:
    // Runs on the server thread. A request without an Authorization header is recorded with an
    // empty string, which is what the bearer test expects for this origin.
    void record(const httplib::Request &req) {
        const std::lock_guard lock(m_mutex);
        m_seen.append({QString::fromStdString(req.path),
                       QString::fromStdString(req.get_header_value("Authorization"))});
    }

    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    std::string m_awayTarget;
    // Mutable so that the const seen() can lock it.
    mutable std::mutex m_mutex;
    QList<QPair<QString, QString>> m_seen;
};

using testsupport::child;

// Clicks the centre of the item in window coordinates. If the item is null, QVERIFY records the
// failure and returns from click only, so the calling test keeps running until its next check.
void click(QQuickItem *item) {
    QVERIFY(item);
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(item->window(), Qt::LeftButton, {}, centre.toPoint());
}

} // namespace

// Qt Test object. Each private slot is run as a test, and every slot ending in _data supplies the
// rows for the slot of the same name.
class TestControls : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void promptSelectionEnd_data();
    void promptSelectionEnd();
    void acceptPrompt_data();
    void acceptPrompt();

    void cursorCommand_data();
    void cursorCommand();
    void cursorTarget_data();
    void cursorTarget();

    void controlsLoad_data();
    void controlsLoad();
    void storageBar_data();
    void storageBar();
    void appIconLooksAsIconImage_data();
    void appIconLooksAsIconImage();
    void iconAddressRefused_data();
    void iconAddressRefused();
    void filledButtonReadable_data();
    void filledButtonReadable();

    void confirm_data();
    void confirm();
    void prompt_data();
    void prompt();
    void promptBlankStaysOpen();

    void decodeWidth_data();
    void decodeWidth();
    void fileThumbSignedOut();
    void fileThumbFolder();
    void fileThumbFromServer();
    void sameOrigin_data();
    void sameOrigin();
    void bearerOnlyToServerOrigin();

private:
    // A window holding one item built from qml (imports QtQuick, Controls and Kiruno); it
    // goes after the test.
    QQuickWindow *show(const QByteArray &body);

    // Signed-in fixture with a dev server. Through -> it gives access to the server's recorded
    // requests and injected faults, and through client() to the signed-in client and its token.
    testsupport::SignedIn m_fixture;
    // Created once in initTestCase and reset in cleanupTestCase. Its engine's network access
    // manager is the one bearerOnlyToServerOrigin inspects.
    std::unique_ptr<testsupport::QmlHarness> m_qml;
    // At most one window at a time. It is replaced by show() and dropped in cleanup, which runs
    // before the harness is destroyed.
    std::unique_ptr<QQuickWindow> m_window;
};

// Sign-in is left to the tests that need it, such as fileThumbFolder and fileThumbFromServer.
// Making QmlInteraction current sends Interaction::current()->confirm and prompt through the
// DialogHost in the test window.
void TestControls::initTestCase() {
    m_fixture.signInAtStart = false;
    QVERIFY(m_fixture.start());
    m_qml = std::make_unique<testsupport::QmlHarness>();
    Interaction::setCurrent(QmlInteraction::instance());
}

// init runs before every test function and every data row, so the ".*" pattern turns any warning
// anywhere in a row into a failure.
void TestControls::init() {
    // Every view must load and run without a single warning.
    QTest::failOnWarning(QRegularExpression(u".*"_s));
}

// Destroying the window also destroys its dialogs, so QPointers held by a finished row are
// cleared.
void TestControls::cleanup() {
    m_window.reset();
}

// The harness goes before the fixture is torn down, so no QML object outlives the server it talks
// to.
void TestControls::cleanupTestCase() {
    m_qml.reset();
    m_fixture.tearDown();
}

// Replaces any earlier window in this row. The returned pointer stays owned by m_window and is
// valid until the next show() or cleanup.
QQuickWindow *TestControls::show(const QByteArray &body) {
    m_window = m_qml->window(body, {640, 480});
    return m_window.get();
}

// --- prompt rules ----------------------------------------------------------------------

void TestControls::promptSelectionEnd_data() {
    // end is the selection end in the prompt field. With base-name selection the rows expect
    // everything before the last dot ("archive.tar.gz" gives 11, the length of "archive.tar"). A
    // leading dot alone is not an extension (".bashrc" gives 7), a trailing dot is excluded ("a."
    // gives 1), and with base-name selection off the whole length is selected (16).
    QTest::addColumn<QString>("initial");
    QTest::addColumn<bool>("selectBaseName");
    QTest::addColumn<int>("end");
    QTest::newRow("double extension") << u"archive.tar.gz"_s << true << 11;
    QTest::newRow("two dots") << u"report.final.pdf"_s << true << 12;
    QTest::newRow("no dot") << u"notes"_s << true << 5;
    QTest::newRow("leading dot only") << u".bashrc"_s << true << 7;
    QTest::newRow("trailing dot") << u"a."_s << true << 1;
    QTest::newRow("empty") << QString() << true << 0;
    QTest::newRow("base name off") << u"report.final.pdf"_s << false << 16;
}

void TestControls::promptSelectionEnd() {
    QFETCH(QString, initial);
    QFETCH(bool, selectBaseName);
    QFETCH(int, end);
    QCOMPARE(Interaction::promptSelectionEnd(initial, selectBaseName), end);
}

void TestControls::acceptPrompt_data() {
    // Rows expect spaces, tabs and newlines to be trimmed from both ends and inner spacing kept.
    // Text that is empty after trimming gives no answer (nullopt).
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<QString>>("accepted");
    QTest::newRow("spaces around") << u"  x  "_s << std::optional<QString>(u"x"_s);
    QTest::newRow("tabs and newline")
        << u"\tНовая папка\n"_s << std::optional<QString>(u"Новая папка"_s);
    QTest::newRow("inner space kept") << u"a  b"_s << std::optional<QString>(u"a  b"_s);
    QTest::newRow("blank") << u"   "_s << std::optional<QString>();
    QTest::newRow("empty") << QString() << std::optional<QString>();
}

void TestControls::acceptPrompt() {
    QFETCH(QString, text);
    QFETCH(std::optional<QString>, accepted);
    QCOMPARE(Interaction::acceptPrompt(text), accepted);
}

// --- controls in QML -------------------------------------------------------------------

void TestControls::controlsLoad_data() {
    // Each row is a QML body that must build and run for a short while without a single warning.
    // The Cyrillic strings check that non-ASCII text loads, and both dialogs are built directly
    // with requestId -1.
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("EmptyState") << QByteArray(
        "EmptyState { anchors.fill: parent; icon: \"folder\"; title: \"Пусто\"; message: "
        "\"Здесь пока ничего нет\"; action: Component { Button { text: \"Создать\" } } }");
    QTest::newRow("EmptyState bare")
        << QByteArray("EmptyState { icon: \"trash\"; title: \"Пусто\" }");
    QTest::newRow("ErrorView") << QByteArray(
        "ErrorView { anchors.fill: parent; message: \"Нет связи с сервером\" }");
    QTest::newRow("StorageBar") << QByteArray(
        "StorageBar { width: 300; used: 5e9; total: 1e10; label: \"5 ГБ из 10 ГБ\" }");
    QTest::newRow("TypeIcon") << QByteArray(
        "TypeIcon { entry: ({ name: \"a.pdf\", path: \"/a.pdf\" }); size: 32 }");
    QTest::newRow("FileThumb") << QByteArray(
        "FileThumb { width: 48; height: 48; entry: ({ name: \"a.jpg\", path: \"/a.jpg\", "
        "thumb: true }); size: 128; iconSize: 32; radius: 8 }");
    QTest::newRow("AppIcon") << QByteArray("AppIcon { icon: \"cloud-done\"; color: \"red\" }");
    QTest::newRow("ConfirmDialog") << QByteArray(
        "ConfirmDialog { visible: true; title: \"Выйти?\"; message: \"<b>текст</b>\"; "
        "confirmLabel: \"Выйти\"; danger: true; requestId: -1 }");
    QTest::newRow("PromptDialog") << QByteArray(
        "PromptDialog { visible: true; title: \"Новая папка\"; label: \"Название\"; "
        "initial: \"Новая папка\"; requestId: -1 }");
    QTest::newRow("DialogHost") << QByteArray("DialogHost { anchors.fill: parent }");
}

void TestControls::controlsLoad() {
    QFETCH(QByteArray, body);
    // No explicit check follows: a row fails through failOnWarning or through show() returning
    // null.
    QQuickWindow *window = show(body);
    QVERIFY(window);
    QTest::qWait(50); // let deferred work (image loads, transitions) report any warning
}

// AppIcon draws through the engine's icon provider, one picture shared by every item that
// shows the same icon, colour and size: pixel for pixel what Qt's own tint of a button's
// icon gives.
void TestControls::appIconLooksAsIconImage_data() {
    // Colours include an ARGB form with alpha, a named colour, and "transparent", which is
    // expected to draw the icon in its own colours.
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QString>("color");
    QTest::addColumn<int>("size");
    QTest::newRow("folder in a theme colour") << u"folder-filled"_s << u"#6750a4"_s << 55;
    QTest::newRow("kind icon") << u"pdf"_s << u"#d23a4b"_s << 44;
    QTest::newRow("see-through colour") << u"movie"_s << u"#80228833"_s << 32;
    QTest::newRow("white on dark") << u"play-arrow"_s << u"white"_s << 16;
    QTest::newRow("no colour: as drawn") << u"check"_s << u"transparent"_s << 24;
}

void TestControls::appIconLooksAsIconImage() {
    QFETCH(QString, icon);
    QFETCH(QString, color);
    QFETCH(int, size);
    // The first arg fills %1 and %2 and the second fills %3, so for the "kind icon" row both
    // AppIcons and the ToolButton get pdf, #d23a4b and 44. The ToolButton has zero padding and
    // insets and an empty background, so its icon covers exactly size×size at (110, 10), the same
    // footprint as the AppIcon at (10, 10).
    const QByteArray body = QStringLiteral(
        "Rectangle { width: 200; height: 100; color: \"#303030\"\n"
        "  AppIcon { objectName: \"shared\"; x: 10; y: 10; icon: \"%1\"; color: \"%2\"; size: %3 }\n"
        "  AppIcon { objectName: \"twin\"; x: 10; y: 10; visible: false; icon: \"%1\"; color: \"%2\"; size: %3 }\n"
        // A button's icon: Qt's own IconImage and its tint.
        "  ToolButton { x: 110; y: 10; width: %3; height: %3; padding: 0; spacing: 0\n"
        "    topInset: 0; bottomInset: 0; leftInset: 0; rightInset: 0; background: Item {}\n"
        "    display: AbstractButton.IconOnly; icon.width: %3; icon.height: %3\n"
        "    icon.color: \"%2\"; icon.source: \"qrc:/qt/qml/Kiruno/assets/icons/%1.svg\" } }")
                                .arg(icon, color)
                                .arg(size)
                                .toUtf8();
    QQuickWindow *window = show(body);
    QVERIFY(window);
    QQuickItem *shared = child(window, "shared");
    QVERIFY(shared);
    QTRY_COMPARE(shared->property("status").toInt(), 1); // Image.Ready
    // The "image" scheme shows that the source goes through an engine image provider, not straight
    // to the SVG resource.
    QCOMPARE(shared->property("source").toUrl().scheme(), u"image"_s);
    // Items of one icon, colour and size share one picture.
    QCOMPARE(child(window, "twin")->property("source"), shared->property("source"));
    const QImage shot = window->grabWindow();
    QVERIFY(!shot.isNull());
    // Both crops have the same size and offset within their icon, so equality means the two
    // renderings match pixel for pixel.
    const QImage ours = shot.copy(10, 10, size, size);
    const QImage theirs = shot.copy(110, 10, size, size);
    QCOMPARE(ours, theirs);
    // Something was drawn at all: not the bare background.
    QCOMPARE(ours.pixel(0, 0), shot.pixel(5, 5));
    bool drawn = false;
    for (int y = 0; y < size && !drawn; ++y)
        for (int x = 0; x < size && !drawn; ++x)
            drawn = ours.pixel(x, y) != shot.pixel(5, 5);
    QVERIFY(drawn);
}

// An address that names no icon of the set, or no colour, draws nothing: outside text never
// reaches another resource.
void TestControls::iconAddressRefused_data() {
    // Each id is refused by IconProvider::render. The accepted form, shown in the test body, is
    // "name/rrggbb" with a lower-case name of the set and six hex digits.
    QTest::addColumn<QString>("id");
    QTest::newRow("no colour") << u"folder"_s;
    QTest::newRow("empty colour") << u"folder/"_s;
    QTest::newRow("not hex") << u"folder/zz0000"_s;
    QTest::newRow("short colour") << u"folder/fff"_s;
    QTest::newRow("another folder") << u"../logo/ff0000"_s;
    QTest::newRow("nested name") << u"icons/folder/ff0000"_s;
    QTest::newRow("capitals") << u"Folder/ff0000"_s;
    QTest::newRow("unknown icon") << u"no-such-icon/ff0000"_s;
}

void TestControls::iconAddressRefused() {
    QFETCH(QString, id);
    // A refused id yields a null image; the check after it confirms the refusal comes from the id
    // and not from render failing outright.
    QVERIFY(IconProvider::render(id, QSize(24, 24)).isNull());
    // The same names with a plain colour do draw.
    QCOMPARE(IconProvider::render(u"folder/ff0000"_s, QSize(24, 24)).size(), QSize(24, 24));
}

void TestControls::storageBar_data() {
    // The rows expect fraction to be used/total clamped to at most 1 and 0 when total is zero or
    // negative (150 of 100 gives 1.0). critical is strictly above 0.9, so exactly 90 % is not
    // critical while 91 % is. The last row uses values beyond the int range: 9e12 / 1e13 = 0.9.
    QTest::addColumn<double>("used");
    QTest::addColumn<double>("total");
    QTest::addColumn<double>("fraction");
    QTest::addColumn<bool>("critical");
    QTest::newRow("no total") << 0.0 << 0.0 << 0.0 << false;
    QTest::newRow("negative total") << 50.0 << -1.0 << 0.0 << false;
    QTest::newRow("nothing used") << 0.0 << 100.0 << 0.0 << false;
    QTest::newRow("exactly 90 %") << 90.0 << 100.0 << 0.9 << false;
    QTest::newRow("91 of 100") << 91.0 << 100.0 << 0.91 << true;
    QTest::newRow("over total") << 150.0 << 100.0 << 1.0 << true;
    QTest::newRow("beyond 2^31") << 9e12 << 1e13 << 0.9 << false;
}

void TestControls::storageBar() {
    QFETCH(double, used);
    QFETCH(double, total);
    QFETCH(double, fraction);
    QFETCH(bool, critical);
    // QCOMPARE on doubles compares fuzzily, so 91/100 matches 0.91.
    QCOMPARE(StorageUsage::fraction(used, total), fraction);
    QCOMPARE(StorageUsage::critical(used, total), critical);

    // The bar is created first and fed afterwards, so the test checks that bindings follow
    // property changes, not only initial values.
    QQuickWindow *window = show("StorageBar { objectName: \"bar\"; width: 200 }");
    QVERIFY(window);
    QQuickItem *bar = child(window, "bar");
    QVERIFY(bar);
    bar->setProperty("used", used);
    bar->setProperty("total", total);
    const QColor expected = critical ? Theme::instance()->error() : Theme::instance()->primary();
    QCOMPARE(bar->property("barColor").value<QColor>(), expected);
    QQuickItem *fill = child(bar, "storageFill");
    QVERIFY(fill);
    QCOMPARE(fill->property("color").value<QColor>(), expected);
    // The fill width may animate, hence QTRY. For "91 of 100" the fill ends at 0.91 × 200 = 182.
    QTRY_COMPARE(fill->width(), fraction * 200);
}

// --- dialogs through QmlInteraction ----------------------------------------------------

namespace {

// The contrast ratio of two colours as accessibility guidelines define it (1 to 21).
double contrast(const QColor &a, const QColor &b) {
    // Each sRGB channel is linearised and then weighted into relative luminance. Black against
    // white gives (1 + 0.05) / (0 + 0.05) = 21, and identical colours give 1.
    const auto luminance = [](const QColor &c) {
        const auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
               0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

// Text on every filled button stays readable in both schemes, the danger one included.
void TestControls::filledButtonReadable_data() {
    // Each row forces a colour scheme before the button is built; the scheme override is cleared
    // again at the end of the test.
    QTest::addColumn<bool>("dark");
    QTest::addColumn<bool>("danger");
    QTest::newRow("light") << false << false;
    QTest::newRow("light danger") << false << true;
    QTest::newRow("dark") << true << false;
    QTest::newRow("dark danger") << true << true;
}

void TestControls::filledButtonReadable() {
    QFETCH(bool, dark);
    QFETCH(bool, danger);
    Theme::setForcedDark(dark);
    // The danger flag is spliced into the QML as the literal true or false.
    QQuickWindow *window =
        show(QByteArray("FilledButton { objectName: \"button\"; text: \"Удалить\"; danger: ") +
             (danger ? "true" : "false") + " }");
    QVERIFY(window);
    QQuickItem *button = child(window, "button");
    QVERIFY(button);
    auto *label = button->property("contentItem").value<QQuickItem *>();
    auto *background = button->property("background").value<QQuickItem *>();
    QVERIFY(label && background);
    const QColor text = label->property("color").value<QColor>();
    const QColor fill = background->property("color").value<QColor>();
    // rgb() leaves out alpha, so only the opaque colour of the fill is compared with the theme
    // colour.
    QCOMPARE(fill.rgb(),
             (danger ? Theme::instance()->error() : Theme::instance()->primary()).rgb());
    // 4.5 is the minimum ratio required. On failure the message prints both colours and the
    // measured ratio.
    QVERIFY2(contrast(text, fill) >= 4.5,
             qPrintable(u"%1 on %2: %3"_s.arg(text.name(), fill.name()).arg(contrast(text, fill))));
    Theme::setForcedDark(std::nullopt);
}

void TestControls::confirm_data() {
    // how is either the objectName of a dialog button or one of the words escape, outside and
    // popToFirst. Only the confirm button is expected to answer true; every other way out answers
    // false.
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("answer");
    QTest::newRow("confirm button") << u"confirmButton"_s << true;
    QTest::newRow("cancel button") << u"cancelButton"_s << false;
    QTest::newRow("escape") << u"escape"_s << false;
    QTest::newRow("press outside") << u"outside"_s << false;
    QTest::newRow("session ended") << u"popToFirst"_s << false;
}

void TestControls::confirm() {
    QFETCH(QString, how);
    QFETCH(bool, answer);
    QQuickWindow *window = show("DialogHost { anchors.fill: parent }");
    QVERIFY(window);

    // drive starts the coroutine returned by confirm() and writes its result or error into out.
    // driver stays alive as a local until the end of the test.
    testsupport::Outcome<bool> out;
    auto driver = testsupport::drive(Interaction::current()->confirm(u"Удалить в корзину?"_s,
                                                                     u"«a.txt» будет удалён"_s,
                                                                     u"Удалить"_s, true),
                                     &out);
    // The dialog is looked up by objectName under the window. QPointer clears itself when the
    // dialog is destroyed, which the last check waits for.
    QPointer<QObject> dialog = window->findChild<QObject *>(u"confirmDialog"_s);
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->property("opened").toBool());
    QCOMPARE(dialog->property("title").toString(), u"Удалить в корзину?"_s);
    QQuickItem *confirmButton = child(dialog, "confirmButton");
    QVERIFY(confirmButton);
    QCOMPARE(confirmButton->property("text").toString(), u"Удалить"_s);

    // (4, 4) lies in the window corner, outside the centred dialog. popToFirst stands for the
    // session ending while the dialog is open.
    if (how == u"escape")
        QTest::keyClick(window, Qt::Key_Escape);
    else if (how == u"outside")
        QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(4, 4));
    else if (how == u"popToFirst")
        Navigator::instance()->popToFirst();
    else
        click(child(dialog, how.toLatin1().constData()));

    // Waits up to 5000 ms for the coroutine to finish. pendingCount() of zero shows the request
    // was settled in QmlInteraction and not only closed on screen.
    testsupport::waitFor(out, 5000);
    QVERIFY(!out.error);
    QCOMPARE(*out.value, answer);
    QCOMPARE(QmlInteraction::instance()->pendingCount(), 0);
    QTRY_VERIFY(!dialog);
}

void TestControls::prompt_data() {
    // selectionEnd matches what promptSelectionEnd gives for the same initial text; "Новая папка"
    // with base-name selection off gives its full 11 characters. A null typed value keeps the
    // initial text, so the ".bashrc" row answers with it unchanged. Cancel and escape answer
    // nullopt whatever was typed.
    QTest::addColumn<QString>("initial");
    QTest::addColumn<bool>("selectBaseName");
    QTest::addColumn<int>("selectionEnd");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("how");
    QTest::addColumn<std::optional<QString>>("answer");
    QTest::newRow("enter trims") << u"archive.tar.gz"_s << true << 11 << u"  x  "_s << u"enter"_s
                                 << std::optional<QString>(u"x"_s);
    QTest::newRow("ok button") << u"Новая папка"_s << false << 11 << u"Фото 2024 "_s
                               << u"okButton"_s << std::optional<QString>(u"Фото 2024"_s);
    QTest::newRow("unchanged name") << u".bashrc"_s << true << 7 << QString() << u"enter"_s
                                    << std::optional<QString>(u".bashrc"_s);
    QTest::newRow("cancel") << u"report.final.pdf"_s << true << 12 << u"новое"_s
                            << u"cancelButton"_s << std::optional<QString>();
    QTest::newRow("escape") << u"a"_s << false << 1 << u"b"_s << u"escape"_s
                            << std::optional<QString>();
}

void TestControls::prompt() {
    QFETCH(QString, initial);
    QFETCH(bool, selectBaseName);
    QFETCH(int, selectionEnd);
    QFETCH(QString, typed);
    QFETCH(QString, how);
    QFETCH(std::optional<QString>, answer);
    QQuickWindow *window = show("DialogHost { anchors.fill: parent }");
    QVERIFY(window);

    testsupport::Outcome<std::optional<QString>> out;
    auto driver = testsupport::drive(
        Interaction::current()->prompt(u"Переименовать"_s, u"Новое имя"_s, initial,
                                       u"Переименовать"_s, selectBaseName),
        &out);
    QPointer<QObject> dialog = window->findChild<QObject *>(u"promptDialog"_s);
    QVERIFY(dialog);
    QQuickItem *field = child(dialog, "promptField");
    QVERIFY(field);
    // The field must have focus before the selection is checked, so that Return goes to it.
    QTRY_VERIFY(field->hasActiveFocus());
    QCOMPARE(field->property("text").toString(), initial);
    // The label is shown above the filled-in text, not as a placeholder that the text hides.
    QQuickItem *label = child(dialog, "promptLabel");
    QVERIFY(label && label->isVisible());
    QCOMPARE(label->property("text").toString(), u"Новое имя"_s);
    QCOMPARE(field->property("placeholderText").toString(), QString());
    QCOMPARE(field->property("selectionStart").toInt(), 0);
    QCOMPARE(field->property("selectionEnd").toInt(), selectionEnd);
    QTRY_VERIFY(dialog->property("opened").toBool());

    // isNull, not isEmpty, tells "leave the text" (QString()) apart from any typed text.
    if (!typed.isNull()) field->setProperty("text", typed);
    if (how == u"enter")
        QTest::keyClick(window, Qt::Key_Return);
    else if (how == u"escape")
        QTest::keyClick(window, Qt::Key_Escape);
    else
        click(child(dialog, how.toLatin1().constData()));

    testsupport::waitFor(out, 5000);
    QVERIFY(!out.error);
    QCOMPARE(*out.value, answer);
    QTRY_VERIFY(!dialog);
}

void TestControls::promptBlankStaysOpen() {
    // Neither Return nor the OK button may accept a blank name: the dialog stays open, the
    // coroutine is not done and its request is still pending. The prompt leaves selectBaseName at
    // its default.
    QQuickWindow *window = show("DialogHost { anchors.fill: parent }");
    QVERIFY(window);
    testsupport::Outcome<std::optional<QString>> out;
    auto driver = testsupport::drive(Interaction::current()->prompt(u"Новая папка"_s, u"Название"_s,
                                                                    u"Новая папка"_s, u"Создать"_s),
                                     &out);
    QPointer<QObject> dialog = window->findChild<QObject *>(u"promptDialog"_s);
    QVERIFY(dialog);
    QQuickItem *field = child(dialog, "promptField");
    QVERIFY(field);
    QTRY_VERIFY(dialog->property("opened").toBool());

    field->setProperty("text", u"   "_s);
    QTest::keyClick(window, Qt::Key_Return);
    click(child(dialog, "okButton"));
    // Gives a wrongly accepted answer time to arrive before the checks below.
    QTest::qWait(50);
    QVERIFY(dialog);
    QVERIFY(dialog->property("opened").toBool());
    QVERIFY(!out.done);
    QCOMPARE(QmlInteraction::instance()->pendingCount(), 1);

    // Still usable: a real name afterwards is accepted.
    field->setProperty("text", u" Документы "_s);
    field->forceActiveFocus(); // the click moved focus to the button
    QTest::keyClick(window, Qt::Key_Return);
    testsupport::waitFor(out, 5000);
    QCOMPARE(*out.value, std::optional<QString>(u"Документы"_s));
}

// --- thumbnails -------------------------------------------------------------------------

void TestControls::decodeWidth_data() {
    // Rows expect any size below 400 to decode at width 400 and sizes of 400 and up to decode at
    // full size (0). For the 900 × 600 picture, width 400 gives a height of 600 × 400 / 900 =
    // 266.67, cut to 266.
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("decodeWidth");
    QTest::addColumn<QSize>("decoded"); // of a 900 × 600 picture
    QTest::newRow("list row") << 128 << 400 << QSize(400, 266);
    QTest::newRow("just below") << 399 << 400 << QSize(400, 266);
    QTest::newRow("at 400") << 400 << 0 << QSize(900, 600);
    QTest::newRow("viewer") << 1024 << 0 << QSize(900, 600);
}

void TestControls::decodeWidth() {
    QFETCH(int, size);
    QFETCH(int, decodeWidth);
    QFETCH(QSize, decoded);
    QCOMPARE(ThumbSource::decodeWidth(size), decodeWidth);
    QCOMPARE(ThumbImage::decode(pngOf(900, 600), decodeWidth).size(), decoded);

    // The entry has no path. Only size is changed after creation, to check that the inner
    // thumbImage's decodeWidth follows the ThumbSource rule.
    QQuickWindow *window = show("FileThumb { objectName: \"thumb\"; width: 48; height: "
                                "48; entry: ({ name: \"a.jpg\", thumb: true }) }");
    QVERIFY(window);
    QQuickItem *thumb = child(window, "thumb");
    thumb->setProperty("size", size);
    QCOMPARE(child(thumb, "thumbImage")->property("decodeWidth").toInt(), decodeWidth);
}

void TestControls::fileThumbSignedOut() {
    // After signing out no thumbnail is asked for: the kind icon shows, the image has no source,
    // and after the 50 ms wait the server has recorded no request.
    m_fixture.signOut();
    m_fixture->clearRequests();
    QQuickWindow *window = show("FileThumb { objectName: \"thumb\"; width: 48; height: "
                                "48; size: 128; iconSize: 32; entry: ({ name: "
                                "\"a.jpg\", path: \"/a.jpg\", thumb: true }) }");
    QVERIFY(window);
    QQuickItem *thumb = child(window, "thumb");
    QVERIFY(child(thumb, "typeIcon")->isVisible());
    QVERIFY(!child(thumb, "thumbImage")->isVisible());
    QCOMPARE(child(thumb, "thumbImage")->property("source").toString(), QString());
    QVERIFY(!child(thumb, "folderIcon")->isVisible());
    QTest::qWait(50);
    QVERIFY(m_fixture->requests().isEmpty());
}

// A folder entry shows the folder icon in the theme's primary colour and never fetches, even with
// thumb set. With iconSize 44 the icon is expected to be 55 wide.
void TestControls::fileThumbFolder() {
    m_fixture.signIn();
    QQuickWindow *window = show("FileThumb { objectName: \"thumb\"; width: 60; height: "
                                "60; iconSize: 44; entry: ({ name: \"Фото\", path: "
                                "\"/Фото\", dir: true, thumb: true }) }");
    QVERIFY(window);
    QQuickItem *thumb = child(window, "thumb");
    QQuickItem *folder = child(thumb, "folderIcon");
    QVERIFY(folder->isVisible());
    QCOMPARE(folder->width(), 55.0);
    QCOMPARE(folder->property("color").value<QColor>(), Theme::instance()->primary());
    QVERIFY(!child(thumb, "typeIcon")->isVisible());
    QCOMPARE(child(thumb, "thumbImage")->property("source").toString(), QString());
}

void TestControls::fileThumbFromServer() {
    m_fixture.signIn();
    const QString root = m_fixture.driveRoot();
    // Two real files on the server, so both fetches succeed. gone.png is never written, which
    // makes the last fetch fail.
    for (const char *name : {"one.png", "two.png"}) {
        QFile file(root + u'/' + QLatin1String(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(pngOf(900, 600));
    }
    m_fixture->clearRequests();

    QQuickWindow *window = show("FileThumb { objectName: \"thumb\"; width: 48; height: "
                                "48; size: 128; iconSize: 32; radius: 8; entry: ({ "
                                "name: \"one.png\", path: \"/one.png\", thumb: true }) }");
    QVERIFY(window);
    QQuickItem *thumb = child(window, "thumb");
    QQuickItem *image = child(thumb, "thumbImage");
    QTRY_COMPARE(image->property("status").toInt(), int(ThumbImage::Ready));
    // size 128 is below 400, so the picture is decoded at width 400 (see decodeWidth).
    QCOMPARE(image->property("decodedSize").toSize().width(), 400);
    QVERIFY(image->isVisible());
    QVERIFY(!child(thumb, "typeIcon")->isVisible());
    // Drawn: the picture fills the box, the rounded corners leave the outermost pixel.
    // (Smooth scaling may move a channel by one.)
    const auto isPicture = [window, image](QPointF at) {
        const QColor seen = window->grabWindow().pixelColor(image->mapToScene(at).toPoint());
        return qAbs(seen.red() - 0x3A) <= 2 && qAbs(seen.green() - 0x55) <= 2 &&
               qAbs(seen.blue() - 0xE8) <= 2;
    };
    // (24, 24) is the centre of the 48 × 48 box and (4, 24) is near its left edge, both inside the
    // picture. (0, 0) falls outside the rounded corner of radius 8.
    QTRY_VERIFY(isPicture(QPointF(24, 24)));
    QVERIFY(isPicture(QPointF(4, 24)));
    QVERIFY(!isPicture(QPointF(0, 0)));
    // Exactly one request, to the thumb endpoint, with the file path as a query value and the
    // client's bearer token.
    const QList<devserver::RecordedRequest> requests = m_fixture->requests();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].path, u"/api/v1/files/thumb"_s);
    QCOMPARE(requests[0].queryValue(u"path"_s), u"/one.png"_s);
    QCOMPARE(requests[0].header("authorization"),
             "Bearer " + m_fixture.client()->token()->toUtf8());

    // A slow new address: the old picture stays meanwhile.
    devserver::Fault stall;
    stall.kind = devserver::Fault::Kind::StallHead;
    stall.pathPrefix = u"/api/v1/files/thumb"_s;
    stall.stallMs = 1500;
    m_fixture->addFault(stall);
    thumb->setProperty(
        "entry",
        entryToVariant(Entry{u"two.png"_s, u"/two.png"_s, false, 1, {}, u"image/png"_s, true}));
    QCOMPARE(image->property("status").toInt(), int(ThumbImage::Loading));
    QVERIFY(image->isVisible());
    QCOMPARE(image->property("decodedSize").toSize().width(), 400);
    // The timeout is longer than the stall, so the second picture is expected to arrive.
    QTRY_COMPARE_WITH_TIMEOUT(image->property("status").toInt(), int(ThumbImage::Ready), 10000);

    // A failed fetch falls back to the kind icon, silently.
    thumb->setProperty(
        "entry",
        entryToVariant(Entry{u"gone.png"_s, u"/gone.png"_s, false, 1, {}, u"image/png"_s, true}));
    QTRY_COMPARE(image->property("status").toInt(), int(ThumbImage::Error));
    QVERIFY(!image->isVisible());
    QVERIFY(child(thumb, "typeIcon")->isVisible());
}

void TestControls::sameOrigin_data() {
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");
    QTest::newRow("same") << u"http://127.0.0.1:8080"_s << u"http://127.0.0.1:8080/x?y"_s << true;
    QTest::newRow("default port") << u"https://cloud.home"_s << u"https://cloud.home:443/a"_s
                                  << true;
    QTest::newRow("host case") << u"http://Cloud.Home"_s << u"http://cloud.home/a"_s << true;
    QTest::newRow("other port") << u"http://127.0.0.1:8080"_s << u"http://127.0.0.1:8081/"_s
                                << false;
    QTest::newRow("other scheme") << u"https://cloud.home"_s << u"http://cloud.home:443/"_s
                                  << false;
    QTest::newRow("other host") << u"http://127.0.0.1:80"_s << u"http://localhost/"_s << false;
    QTest::newRow("no origin") << QString() << u"http://localhost/"_s << false;
}

void TestControls::sameOrigin() {
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, same);
    QCOMPARE(ThumbnailAccess::sameOrigin(QUrl(a), QUrl(b)), same);
}

void TestControls::bearerOnlyToServerOrigin() {
    m_fixture.signIn();
    OtherOrigin other;
    // The engine's own network access manager, so the token rules are the ones QML images are
    // fetched with.
    QNetworkAccessManager *manager = m_qml->engine()->networkAccessManager();
    const auto fetch = [manager](const QString &url) {
        // The reply is owned here and freed when the lambda returns. It waits up to 10 s for
        // finished, unless the reply has already finished, and returns the error with the body
        // only on success.
        std::unique_ptr<QNetworkReply> reply(manager->get(QNetworkRequest(QUrl(url))));
        if (!reply->isFinished()) {
            QSignalSpy done(reply.get(), &QNetworkReply::finished);
            done.wait(10000);
        }
        const QNetworkReply::NetworkError error = reply->error();
        return std::pair{error, error == QNetworkReply::NoError ? reply->readAll() : QByteArray()};
    };

    // The server's own origin gets the token.
    m_fixture->clearRequests();
    // The file is missing, so the server answers not found, yet the request still reaches the
    // server with the token. value(0) yields an empty request when nothing was recorded, so the
    // comparison fails instead of crashing.
    QCOMPARE(fetch(m_fixture.client()->thumbUrl(u"/missing.png"_s, 128)).first,
             QNetworkReply::ContentNotFoundError);
    QCOMPARE(m_fixture->requests().value(0).header("authorization"),
             "Bearer " + m_fixture.client()->token()->toUtf8());

    // Another origin never does; a redirect within it is followed.
    const auto [error, body] = fetch(other.url(u"/same"_s));
    QCOMPARE(error, QNetworkReply::NoError);
    QVERIFY(QImage::fromData(body).width() == 8);
    QStringList paths;
    for (const auto &[path, authorization] : other.seen()) {
        QCOMPARE(authorization, QString());
        paths << path;
    }
    // Qt may send a request again on a fresh connection under load, so only presence counts.
    QVERIFY2(paths.contains(u"/same"_s) && paths.contains(u"/img"_s), qPrintable(paths.join(u' ')));

    // A redirect that leaves its origin is not followed, even towards the server.
    m_fixture->clearRequests();
    // The target is a thumb URL on the fixture's server, so following it would both leave
    // OtherOrigin and reach a server that holds the token.
    other.setAwayTarget(m_fixture.client()->thumbUrl(u"/one.png"_s, 128));
    QVERIFY(fetch(other.url(u"/away"_s)).first != QNetworkReply::NoError);
    // Gives any stray follow-up request time to reach the server before it is checked that none
    // did.
    QTest::qWait(50);
    QVERIFY(m_fixture->requests().isEmpty());
}

void TestControls::cursorCommand_data() {
    // Rows expect plain and Ctrl-modified navigation keys to Move and Shift-modified ones to
    // Extend. Alt+Up, Delete, plain A and plain F10 are left to the page (None). Return or keypad
    // Enter opens, but Shift+Return does not. Space toggles, Menu and Shift+F10 open the menu, and
    // Ctrl+A selects all.
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("command");
    // The columns are int, so enum and flag values are converted before they go into the rows.
    const int shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier, alt = Qt::AltModifier;
    QTest::newRow("Down") << int(Qt::Key_Down) << 0 << int(ListCursor::Move);
    QTest::newRow("Ctrl+End") << int(Qt::Key_End) << ctrl << int(ListCursor::Move);
    QTest::newRow("Shift+Down") << int(Qt::Key_Down) << shift << int(ListCursor::Extend);
    QTest::newRow("Ctrl+Shift+Home")
        << int(Qt::Key_Home) << (ctrl | shift) << int(ListCursor::Extend);
    QTest::newRow("Alt+Up is the page's") << int(Qt::Key_Up) << alt << int(ListCursor::None);
    QTest::newRow("Enter") << int(Qt::Key_Return) << 0 << int(ListCursor::Open);
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier)
                                  << int(ListCursor::Open);
    QTest::newRow("Shift+Enter") << int(Qt::Key_Return) << shift << int(ListCursor::None);
    QTest::newRow("Space") << int(Qt::Key_Space) << 0 << int(ListCursor::Toggle);
    QTest::newRow("Menu") << int(Qt::Key_Menu) << 0 << int(ListCursor::Menu);
    QTest::newRow("Shift+F10") << int(Qt::Key_F10) << shift << int(ListCursor::Menu);
    QTest::newRow("F10") << int(Qt::Key_F10) << 0 << int(ListCursor::None);
    QTest::newRow("Ctrl+A") << int(Qt::Key_A) << ctrl << int(ListCursor::SelectAll);
    QTest::newRow("A") << int(Qt::Key_A) << 0 << int(ListCursor::None);
    QTest::newRow("Delete is the page's") << int(Qt::Key_Delete) << 0 << int(ListCursor::None);
}

void TestControls::cursorCommand() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, command);
    QCOMPARE(int(ListCursor::command(key, modifiers)), command);
}

void TestControls::cursorTarget_data() {
    // Traced from the rows: a page is two rows. From 0, PageDown lands in row 2, column 0, which
    // is 10. From 3 it lands at 13, beyond the 12 items, and gives the last one, 11. From 7,
    // PageUp overshoots to row -1, is held at row 0 and keeps column 2, giving 2. With no current
    // item (-1), Down goes to 0. In a list (one column) Left gives -1, meaning no move, and
    // PageDown moves two items. An empty list gives -1.
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("expected");
    // A grid of 12 in rows of 5 (0-4, 5-9, 10-11), two rows in sight.
    const auto grid = [](const char *tag, Qt::Key key, int current, int expected) {
        QTest::newRow(tag) << int(key) << current << 12 << 5 << expected;
    };
    grid("down a row", Qt::Key_Down, 1, 6);
    grid("down into the short row", Qt::Key_Down, 8, 11);
    grid("down in the last row", Qt::Key_Down, 11, 11);
    grid("up in the first row", Qt::Key_Up, 3, 3);
    grid("up a row", Qt::Key_Up, 8, 3);
    grid("right wraps to the next row", Qt::Key_Right, 4, 5);
    grid("right at the end", Qt::Key_Right, 11, 11);
    grid("left at the start", Qt::Key_Left, 0, 0);
    grid("home", Qt::Key_Home, 7, 0);
    grid("end", Qt::Key_End, 2, 11);
    grid("page down", Qt::Key_PageDown, 0, 10);
    grid("page down past the end", Qt::Key_PageDown, 3, 11);
    grid("page up", Qt::Key_PageUp, 11, 1);
    grid("page up past the start", Qt::Key_PageUp, 7, 2);
    grid("none current yet", Qt::Key_Down, -1, 0);
    QTest::newRow("list: down") << int(Qt::Key_Down) << 2 << 12 << 1 << 3;
    QTest::newRow("list: left does not move") << int(Qt::Key_Left) << 2 << 12 << 1 << -1;
    QTest::newRow("list: page down") << int(Qt::Key_PageDown) << 0 << 12 << 1 << 2;
    QTest::newRow("empty") << int(Qt::Key_Down) << -1 << 0 << 5 << -1;
}

void TestControls::cursorTarget() {
    QFETCH(int, key);
    QFETCH(int, current);
    QFETCH(int, count);
    QFETCH(int, columns);
    QFETCH(int, expected);
    // The last argument, 2, is the number of rows in sight, matching the table above.
    QCOMPARE(ListCursor::target(key, current, count, columns, 2), expected);
}

// QTEST_MAIN supplies main(). The moc include after it is needed because the Q_OBJECT class is
// declared in this .cpp file.
QTEST_MAIN(TestControls)
#include "test_controls.moc"
