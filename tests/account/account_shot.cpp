// Draws the profile, its screens or the password dialog over a prepared account and saves the
// window as a PNG, for screenshots.
// account-shot [--dark|--light] [--size WxH] [--admin] --screen profile|shares|sessions|password
//              OUTPUT.png
#include "apiclient.h"
#include "appsession.h"
#include "coro.h"
#include "httptransport.h"
#include "navigator.h"
#include "qmlharness.h"
#include "shell/homeshell.h"
#include "shell/qmlinteraction.h"
#include "shot.h"
#include "signedin.h"
#include "spin.h"

#include <QCommandLineParser>
#include <QDateTime>
#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>


using testsupport::findItem;
using testsupport::ShotLauncher;
using testsupport::spinUntil;

namespace {

// Another device of the account, signed in as a browser ("web") or as this program ("app").
void signInElsewhere(const QString &baseUrl, const QString &login, const QString &device,
                     bool browser) {
    // A separate client with its own transport, apart from the session being drawn, so each call
    // signs in once more as another device.
    ApiClient client(baseUrl, std::make_shared<HttpTransport>());
    // The browser path posts the login request directly with the device name in the body; the app
    // path goes through ApiClient::login. In every account the password equals the login.
    if (browser) {
        testsupport::run(client.obj("POST", QStringLiteral("/api/v1/auth/login"), {},
                                    JsonFields{{QStringLiteral("username"), login},
                                               {QStringLiteral("password"), login},
                                               {QStringLiteral("device"), device}}));
    } else {
        testsupport::run(client.login(login, login, device));
    }
}

} // namespace

// Every failed setup step or timed-out wait ends the program with exit code 1.
int main(int argc, char *argv[]) {
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    // Adds the shared shot options, with 1280x800 as the default size.
    ShotLauncher shot(parser, QStringLiteral("1280x800"));
    parser.addOptions(
        {{QStringLiteral("admin"), QStringLiteral("Signed in as an administrator.")},
         {QStringLiteral("screen"), QStringLiteral("What to draw."), "name", "profile"}});
    // Parsing happens here, so the admin and screen options must already be added.
    shot.process(app);
    const QString screen = parser.value(QStringLiteral("screen"));
    const bool admin = parser.isSet(QStringLiteral("admin"));

    testsupport::SignedIn server;
    devserver::Account &boss = server.addAccount(QStringLiteral("anna"), QStringLiteral("anna"));
    boss.role = QStringLiteral("admin");
    boss.displayName = QStringLiteral("Анна Смирнова");
    // The administrator gets quota 0; the other user gets 10 << 30 bytes (10 GiB).
    boss.quota = 0;
    devserver::Account &user = server.addAccount(QStringLiteral("dima"), QStringLiteral("dima"));
    user.displayName = QStringLiteral("Дмитрий Орлов");
    user.quota = 10LL << 30;
    const QString login = admin ? QStringLiteral("anna") : QStringLiteral("dima");
    // The drawn session signs in as the chosen account, with the login as password, under this
    // device name.
    server.account.login = login;
    server.account.password = login;
    server.account.device = QStringLiteral("Windows · ДОМАШНИЙ-ПК");
    // Accounts are configured before start, as the server is given them then.
    if (!server.start()) return 1;

    // A drive with something in it (a sparse file costs no disk) and links to share.
    {
        server.write(QStringLiteral("/Документы/Договор аренды.pdf"), QByteArray(180'000, 'p'));
        server.write(QStringLiteral("/Фото/IMG_2041.jpg"), QByteArray(2'400'000, 'j'));
        server.makeDir(QStringLiteral("/Отпуск 2024"));
        QFile big(server.driveRoot() + QStringLiteral("/Фильмы.mkv"));
        // resize only sets the length, so the 2,560,000,000-byte file is listed without being
        // written.
        if (!big.open(QIODevice::WriteOnly) || !big.resize(2'560'000'000LL)) return 1;
    }
    const auto client = server.client();
    // Three shares: the folder, expiring in 7 days and given the text "море"; the PDF, with no
    // expiry and an empty text; the photo, expiring in 30 days.
    testsupport::run(client->createShare(QStringLiteral("/Отпуск 2024"),
                                         QDateTime::currentDateTime().addDays(7),
                                         QStringLiteral("море")));
    testsupport::run(client->createShare(QStringLiteral("/Документы/Договор аренды.pdf"),
                                         QDateTime(), QString()));
    testsupport::run(client->createShare(QStringLiteral("/Фото/IMG_2041.jpg"),
                                         QDateTime::currentDateTime().addDays(30), QString()));
    signInElsewhere(server->baseUrl(), login, QStringLiteral("Firefox · Windows"), true);
    signInElsewhere(server->baseUrl(), login, QStringLiteral("Android · Pixel 7"), false);
    signInElsewhere(server->baseUrl(), login, QStringLiteral("Windows · OFFICE-PC"), false);
    // The session is read after the shares and other devices exist, so the pages drawn later
    // include them.
    testsupport::run(AppSession::instance()->refresh());

    // The QML interaction must be current before the main view is shown, so screens and dialogs
    // open in the window.
    Interaction::setCurrent(QmlInteraction::instance());
    testsupport::QmlHarness qml;
    QQuickWindow *window = qml.showMain(shot.size());
    if (!window) return 1;
    QQuickItem *top = window->contentItem();
    if (!spinUntil([&] { return findItem(top, QStringLiteral("homeShell")) != nullptr; })) return 1;
    auto *shell =
        findItem(top, QStringLiteral("homeShell"))->property("controller").value<HomeShell *>();
    if (!shell) return 1;
    // Selects entry 4 of the shell; the wait below lasts until a nameLabel with text appears.
    shell->select(4);
    if (!spinUntil([&] {
            QQuickItem *name = findItem(top, QStringLiteral("nameLabel"));
            return name && !name->property("text").toString().isEmpty();
        }))
        return 1;
    // A pause before switching screens, letting the page finish drawing.
    ShotLauncher::settle(800);

    // Any other --screen value, profile included, stays on the page selected above.
    if (screen == u"shares") {
        Navigator::instance()->push(QStringLiteral("SharesPageView"));
    } else if (screen == u"sessions") {
        Navigator::instance()->push(QStringLiteral("MySessionsPageView"));
    } else if (screen == u"password") {
        // The password dialog opens through the page controller's activate with the "password"
        // key, as a click on that entry would.
        QQuickItem *page = findItem(top, QStringLiteral("profilePage"));
        QObject *controller = page ? page->property("controller").value<QObject *>() : nullptr;
        if (!controller) return 1;
        QMetaObject::invokeMethod(controller, "activate",
                                  Q_ARG(QString, QStringLiteral("password")));
        if (!spinUntil([&] {
                return window->findChild<QQuickItem *>(QStringLiteral("newPasswordField")) !=
                       nullptr;
            }))
            return 1;
        ShotLauncher::settle(600);
        // After the dialog appears, both fields get sample text so masked characters show in the
        // picture.
        for (QQuickItem *item : window->findChildren<QQuickItem *>()) {
            if (item->objectName() == u"currentPasswordField")
                item->setProperty("text", QStringLiteral("старый пароль"));
            if (item->objectName() == u"newPasswordField")
                item->setProperty("text", QStringLiteral("k"));
        }
    }
    // Let the push transition end and the lists load.
    ShotLauncher::settle(1500);

    // Exit code 0 only when the PNG was written.
    const bool saved = ShotLauncher::save(window, shot.target());
    window->close();
    return saved ? 0 : 1;
}
