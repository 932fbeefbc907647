/*
 * Backs the list of the user's share links. load fetches them through m_load and replaces the rows
 * of m_items, while copy, remove and openLocation look a link up by its id among those rows.
 * remove asks for confirmation, deletes the link on the server, drops its row locally and then
 * reloads; openLocation hands the link's folder to the folder page.
 */
#include "shares/sharespage.h"

#include "apiclient.h"
#include "appsession.h"
#include "async.h"
#include "drive/folderpage.h"
#include "interaction.h"
#include "messenger.h"
#include "paths.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QVariantMap>

#include <exception>
#include <memory>
#include <utility>

SharesPage::SharesPage(QObject *parent) : QObject(parent) {}

QCoro::Task<> SharesPage::openShares() {
    co_await Interaction::present(Interaction::Presentation::Screen,
                                  QStringLiteral("SharesPageView"), {});
}

QString SharesPage::locationOf(const ShareLink &link) {
    // A folder link opens the folder itself; a file link opens its parent, so "/Docs/a.pdf" opens
    // "/Docs".
    return link.dir ? link.path : parentOf(link.path);
}

QCoro::Task<> SharesPage::load() {
    const std::shared_ptr<ApiClient> api = AppSession::currentApi();
    // Without the session's API nothing is fetched, and the list stays as it was.
    if (!api) co_return;
    QCoro::Task<LoadState::Outcome> loading =
        m_load.run(api->shares(), [this](QList<ShareLink> links) {
            m_items.reset(std::move(links));
            // Tells m_load whether the list came back empty.
            return m_items.rowCount() == 0;
        });
    co_await std::move(loading);
}

QCoro::Task<> SharesPage::remove(QString id) {
    const ShareLink *found = m_items.find(id);
    if (!found) co_return;
    // The name is copied now because a reload may replace the rows while the dialog is open, which
    // would leave found pointing at a row that is gone.
    const QString name = found->name;
    QPointer<SharesPage> self(this);
    Interaction *ui = Interaction::current();
    if (!ui) co_return;
    const QString question =
        QStringLiteral("Люди, у которых она есть, больше не смогут открыть «") + name +
        QStringLiteral("».");
    QCoro::Task<bool> asking =
        ui->confirm(QStringLiteral("Удалить ссылку?"), question, QStringLiteral("Удалить"), true);
    const bool confirmed = co_await std::move(asking);
    // A refusal, or the page being destroyed while the question was open, deletes nothing.
    if (!confirmed || !self) co_return;
    const std::shared_ptr<ApiClient> api = AppSession::currentApi();
    if (!api) co_return;
    try {
        auto call = api->deleteShare(id);
        co_await std::move(call);
        showSnack(QStringLiteral("Ссылка удалена"));
        if (!self) co_return;
        // Gone on the server: a failed reload must not keep showing it.
        m_items.remove(id);
        m_load.setEmpty(m_items.rowCount() == 0);
        auto reload = load();
        co_await std::move(reload);
    } catch (const std::exception &e) {
        // Failures of the delete or of the reload are shown here rather than passed to the caller;
        // a failed delete leaves the row in place.
        showError(e);
    }
}

QCoro::Task<> SharesPage::openLocation(QString id) {
    const ShareLink *link = m_items.find(id);
    if (!link) co_return;
    QCoro::Task<> opening = FolderPage::openFolder(locationOf(*link));
    co_await std::move(opening);
}

void SharesPage::reload() {
    spawn(load());
}

void SharesPage::copy(const QString &id) {
    const ShareLink *link = m_items.find(id);
    if (!link) return;
    // The clipboard may be absent; the snack is shown either way.
    if (QClipboard *clipboard = QGuiApplication::clipboard()) clipboard->setText(link->url);
    showSnack(QStringLiteral("Ссылка скопирована"));
}

void SharesPage::startRemove(const QString &id) {
    spawn(remove(id));
}

void SharesPage::open(const QString &id) {
    spawn(openLocation(id));
}
