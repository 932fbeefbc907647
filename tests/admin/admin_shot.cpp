// The application signed in as an administrator with the administration screen open, the way
// the profile's entry opens it. With an output file it draws one tab (or the account dialog)
// against its own seeded server and saves the picture; without one it stays open.
// kiruno-admin [--server URL --login NAME --password TEXT] [--dark|--light] [--size WxH]
//              [--tab N] [--dialog new|filled|edit] [OUTPUT.png]
// "filled" is the new account's dialog with every field typed in.
#include "admin/adminpage.h"
#include "admin/userdialog.h"
#include "apiclient.h"
#include "appsession.h"
#include "async.h"
#include "coro.h"
#include "memoryvault.h"
#include "navigator.h"
#include "qmlharness.h"
#include "server.h"
#include "shell/qmlinteraction.h"
#include "shot.h"
#include "spin.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <memory>

using testsupport::ShotLauncher;

namespace {

// Accounts, a second device and a failed sign-in, so every tab has something to show.
void seed(testsupport::Server &server) {
    const std::shared_ptr<ApiClient> api = server.clientFor(QStringLiteral("admin"));
    constexpr qint64 gib = 1073741824;
    testsupport::run(api->adminCreateUser(QStringLiteral("marina"), QStringLiteral("secret"),
                                          QStringLiteral("Марина Соколова"), QStringLiteral("user"),
                                          2 * gib));
    testsupport::run(api->adminCreateUser(QStringLiteral("oleg"), QStringLiteral("secret"),
                                          QStringLiteral("Олег"), QStringLiteral("user"),
                                          std::llround(1.23 * gib)));
    const User guest =
        testsupport::run(api->adminCreateUser(QStringLiteral("guest"), QStringLiteral("secret"),
                                              QStringLiteral("Гость"), QStringLiteral("user"), 0));
    testsupport::run(api->adminUpdateUser(guest.id, {{QStringLiteral("disabled"), true}}));
    // Marina nearly fills her quota.
    server.write(QStringLiteral("/Фото/отпуск.mov"), QByteArray(1900 << 20, 'v'),
                 QStringLiteral("marina"));
    server.write(QStringLiteral("/Документы/Договор.pdf"), QByteArray(3 << 20, 'd'),
                 QStringLiteral("admin"));
    ApiClient phone(server->baseUrl());
    testsupport::run(
        phone.login(QStringLiteral("marina"), QStringLiteral("secret"), QStringLiteral("Pixel 7")));
    try {
        testsupport::run(phone.login(QStringLiteral("marina"), QStringLiteral("wrong"),
                                     QStringLiteral("Pixel 7")));
    } catch (const std::exception &) {
        // The failed sign-in is what the log is to show.
    }
}

} // namespace

int main(int argc, char *argv[]) {
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    ShotLauncher shot(parser);
    parser.addOptions({{QStringLiteral("server"), QStringLiteral("Sign in here."), "url"},
                       {QStringLiteral("login"), QStringLiteral("Login."), "name", "admin"},
                       {QStringLiteral("password"), QStringLiteral("Password."), "text", "admin"},
                       {QStringLiteral("tab"), QStringLiteral("Tab to show."), "N", "0"},
                       {QStringLiteral("dialog"), QStringLiteral("Account dialog."), "new|filled|edit"}});
    // Without an output file the window stays open.
    shot.process(app, false);
    const QString output = shot.target();

    // Either a server of its own, seeded, or the one named.
    std::unique_ptr<testsupport::Server> own;
    QTemporaryDir dir;
    const QString prefs = dir.filePath(QStringLiteral("preferences.json"));
    auto vault = std::make_shared<MemoryVault>();
    QString server = parser.value(QStringLiteral("server"));
    if (server.isEmpty()) {
        own = std::make_unique<testsupport::Server>();
        if (!own->start()) return 1;
        seed(*own);
        server = own->get()->baseUrl();
    }
    {
        // Signs in once, as the connect screen would; the session below restores it.
        AppSession first(prefs, vault);
        AppSession::setInstance(&first);
        try {
            testsupport::signIn(
                first, ApiClient::normalizeServer(server), parser.value(QStringLiteral("login")),
                parser.value(QStringLiteral("password")), QStringLiteral("Kiruno на ноутбуке"));
        } catch (const std::exception &e) {
            std::fprintf(stderr, "sign-in failed: %s\n", e.what());
            return 1;
        }
        AppSession::setInstance(nullptr);
    }

    AppSession session(prefs, vault);
    AppSession::setInstance(&session);
    Interaction::setCurrent(QmlInteraction::instance());
    int result = 0;
    {
        testsupport::QmlHarness qml;
        QQuickWindow *window = qml.showMain(shot.size());
        if (!window) return 1;
        if (!testsupport::spinUntil([&] { return !session.loading() && session.signedIn(); }))
            return 1;
        AdminPage::show();
        QQuickItem *page = nullptr;
        if (!testsupport::spinUntil([&] {
                return (page = testsupport::findItem(window->contentItem(),
                                                     QStringLiteral("adminPage")));
            }))
            return 1;
        page->property("controller")
            .value<AdminPage *>()
            ->setCurrent(parser.value(QStringLiteral("tab")).toInt());
        const QString dialog = parser.value(QStringLiteral("dialog"));
        if (dialog == u"new" || dialog == u"filled") {
            spawn(UserDialog::showFor(std::nullopt));
            QQuickItem *login = nullptr;
            if (dialog == u"filled" && testsupport::spinUntil([&] {
                    return (login = testsupport::findItem(window->contentItem(),
                                                          QStringLiteral("loginField")));
                })) {
                // As typed: each field's own edit reaches the dialog.
                const QList<QPair<const char *, QString>> typed{
                    {"loginField", QStringLiteral("anna.petrova")},
                    {"nameField", QStringLiteral("Анна Петрова")},
                    {"passwordField", QStringLiteral("secret-1234")},
                    {"quotaField", QStringLiteral("2,5")}};
                for (const auto &[name, text] : typed) {
                    QQuickItem *field =
                        testsupport::findItem(window->contentItem(), QString::fromLatin1(name));
                    if (!field) continue;
                    field->setProperty("text", text);
                    QMetaObject::invokeMethod(field, "textEdited");
                }
            }
        } else if (dialog == u"edit") {
            const QList<User> users = testsupport::run(session.api()->adminUsers());
            for (const User &user : users)
                if (user.username == u"oleg") spawn(UserDialog::showFor(user));
        }
        if (output.isEmpty()) {
            result = QGuiApplication::exec();
        } else {
            // The push, the tab's load and the dialog's opening.
            ShotLauncher::settle(2500);
            result = ShotLauncher::save(window, output) ? 0 : 1;
            emit QmlInteraction::instance()->dismissAllRequested();
            ShotLauncher::settle(300);
        }
        window->close();
    }
    Interaction::setCurrent(nullptr);
    AppSession::setInstance(nullptr);
    return result;
}
