// Draws the search screen, the recent files and the trash in the main window against the demo
// drive, each with content and empty, and saves them as PNGs, for screenshots.
// library-shot [--dark|--light] [--size WxH] FOLDER
// writes FOLDER/{search-prompt,search-results,search-none,recent,trash-selection,recent-empty,
// trash-empty}-{light,dark}.png
#include "apiclient.h"
#include "common/loadstate.h"
#include "coro.h"
#include "navigator.h"
#include "qmlharness.h"
#include "recent/recentpage.h"
#include "search/searchpage.h"
#include "shell/homeshell.h"
#include "shot.h"
#include "signedin.h"
#include "spin.h"
#include "trash/trashpage.h"

#include <QCommandLineParser>
#include <QDir>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>

#include <cstdio>
#include <exception>

using testsupport::findItem;
using testsupport::spinUntil;

namespace {

// Lets transitions end and thumbnails arrive.
void settle(int ms = 1500) {
    testsupport::ShotLauncher::settle(ms);
}

// The shown item of this object name: a section page still being replaced may linger.
QQuickItem *shown(QQuickWindow *window, const QString &name) {
    QQuickItem *item = findItem(window->contentItem(), name);
    return item && item->isVisible() ? item : nullptr;
}

template <typename T> T *controllerOf(QQuickItem *view) {
    return view ? view->property("controller").value<T *>() : nullptr;
}

} // namespace

int main(int argc, char *argv[]) {
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    testsupport::ShotLauncher shot(parser, QStringLiteral("1280x800"), QStringLiteral("folder"),
                                   QStringLiteral("Where PNGs go."));
    shot.process(app);
    const bool dark = parser.isSet(QStringLiteral("dark"));
    const QDir out(shot.target());

    testsupport::SignedIn server;
    server.options.demo = true;
    if (!server.start()) return 1;

    testsupport::QmlHarness qml;
    QQuickWindow *window = qml.showMain(shot.size());
    if (!window) return 1;

    bool ok = true;
    const auto save = [&](const QString &name) {
        const QString file = out.filePath(
            name + (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png")));
        if (!testsupport::ShotLauncher::save(window, file)) ok = false;
        std::printf("%s\n", qPrintable(file));
    };
    const auto fail = [](const char *what) {
        std::fprintf(stderr, "gave up waiting for %s\n", what);
        return 1;
    };

    QQuickItem *shellView = nullptr;
    if (!spinUntil([&] { return (shellView = shown(window, QStringLiteral("homeShell"))); }))
        return fail("the home shell");
    HomeShell *shell = controllerOf<HomeShell>(shellView);

    // Search: the prompt, results with their locations, nothing found.
    Navigator::instance()->push(QStringLiteral("SearchPageView"));
    QQuickItem *searchView = nullptr;
    if (!spinUntil([&] { return (searchView = shown(window, QStringLiteral("searchPage"))); }))
        return fail("the search screen");
    SearchPage *search = controllerOf<SearchPage>(searchView);
    auto *field = searchView->property("searchField").value<QQuickItem *>();
    settle();
    save(QStringLiteral("search-prompt"));
    const auto find = [&](const QString &text, SearchPage::Status status) {
        field->setProperty("text", text);
        search->search(text);
        return spinUntil(
            [&] { return !search->loadState()->busy() && search->status() == status; });
    };
    if (!find(QStringLiteral("отчёт"), SearchPage::Ready)) return fail("the results");
    settle();
    save(QStringLiteral("search-results"));
    if (!find(QStringLiteral("квитанция"), SearchPage::Empty)) return fail("nothing found");
    settle(500);
    save(QStringLiteral("search-none"));
    Navigator::instance()->pop();
    settle(800);

    // A section page as the rail shows it, once loaded; a page other than `old`, since
    // selecting the shown section again makes it afresh.
    const auto section = [&](int index, const QString &view, QObject *old) -> QObject * {
        shell->select(index);
        QObject *page = nullptr;
        const bool loaded = spinUntil([&] {
            QQuickItem *item = shown(window, view);
            page = item ? item->property("controller").value<QObject *>() : nullptr;
            auto *load = page ? page->property("loadState").value<LoadState *>() : nullptr;
            return page && page != old && load && load->status() != LoadState::Loading &&
                   !load->busy();
        });
        return loaded ? page : nullptr;
    };
    auto *recent = qobject_cast<RecentPage *>(section(2, QStringLiteral("recentPage"), nullptr));
    if (!recent) return fail("the recent files");
    settle(2500);
    save(QStringLiteral("recent"));

    auto *trash = qobject_cast<TrashPage *>(section(3, QStringLiteral("trashPage"), nullptr));
    if (!trash || trash->items()->rowCount() < 3) return fail("the demo trash");
    trash->toggle(trash->items()->keyAt(0));
    trash->toggle(trash->items()->keyAt(2));
    settle();
    save(QStringLiteral("trash-selection"));

    // Everything gone: the trash and the drive.
    try {
        testsupport::run(server.client()->emptyTrash());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "emptying the trash failed: %s\n", e.what());
        return 1;
    }
    if (!server.emptyDrive()) return fail("an empty drive");
    trash = qobject_cast<TrashPage *>(section(3, QStringLiteral("trashPage"), trash));
    if (!trash || trash->loadState()->status() != LoadState::Empty) return fail("the empty trash");
    settle();
    save(QStringLiteral("trash-empty"));
    // Back to the kept page first, then afresh.
    section(2, QStringLiteral("recentPage"), nullptr);
    recent = qobject_cast<RecentPage *>(section(2, QStringLiteral("recentPage"), recent));
    if (!recent || recent->loadState()->status() != LoadState::Empty)
        return fail("no recent files");
    settle();
    save(QStringLiteral("recent-empty"));

    window->close();
    return ok ? 0 : 1;
}
