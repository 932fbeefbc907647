/*
 * Backs the recent-files screen: RecentList maps entries to the roles the view reads, and
 * RecentPage loads the list through LoadState, opens entries and runs menu actions on them.
 * Opening an entry or running an action reports whether anything changed, and any change reloads
 * the whole list.
 */
#include "recent/recentpage.h"

#include "apiclient.h"
#include "appsession.h"
#include "async.h"
#include "common/entryvariant.h"
#include "entries/entryactions.h"
#include "formatting.h"
#include "paths.h"

#include <QPointer>

#include <memory>
#include <optional>
#include <utility>

QVariant RecentList::recordData(const Entry &entry, int role) const {
    switch (role) {
    case EntryRole:
        return entryToVariant(entry);
    case NameRole:
        return entry.name;
    case PathRole:
        return entry.path;
    case SubtitleRole:
        return subtitle(entry);
    default:
        return {};
    }
}

QHash<int, QByteArray> RecentList::roleNames() const {
    return {
        {EntryRole, "entry"}, {NameRole, "name"}, {PathRole, "path"}, {SubtitleRole, "subtitle"}};
}

QString RecentList::subtitle(const Entry &entry) {
    // The short modification date, a dot separator, then the title of the entry's parent folder.
    return fmtShortDate(entry.mtime) + QStringLiteral(" · ") + folderTitle(parentOf(entry.path));
}

RecentPage::RecentPage(QObject *parent) : QObject(parent) {}

QCoro::Task<> RecentPage::load() {
    const std::shared_ptr<ApiClient> api = AppSession::currentApi();
    if (!api) co_return;
    QCoro::Task<LoadState::Outcome> loading =
        m_load.run(api->recent(), [this](QList<Entry> entries) {
            m_items.reset(std::move(entries));
            // Reports to the load state whether the list came back empty.
            return m_items.rowCount() == 0;
        });
    co_await std::move(loading);
}

QCoro::Task<> RecentPage::openTask(Entry entry) {
    // The QPointer shows whether the page survived the awaited open before it reloads.
    QPointer<RecentPage> self(this);
    const bool changed =
        co_await EntryActions::openEntry(QPointer<QObject>(this), entry, m_items.records());
    if (changed && self) co_await self->load();
}

QCoro::Task<> RecentPage::runAct(Entry entry, QString act) {
    const std::optional<EntryActions::Act> which = EntryActions::actFromName(act);
    // An act name that EntryActions does not know does nothing.
    if (!which) co_return;
    QPointer<RecentPage> self(this);
    const QList<Entry> targets{entry};
    QCoro::Task<bool> running = EntryActions::run(QPointer<QObject>(this), *which, targets,
                                                  parentOf(entry.path), m_items.records());
    const bool changed = co_await std::move(running);
    if (changed && self) co_await self->load();
}

QVariantList RecentPage::entryMenu(int row) const {
    if (row < 0 || row >= m_items.rowCount()) return {};
    return EntryActions::menuVariant(EntryActions::menuItems({m_items.records().at(row)}));
}

void RecentPage::act(const QString &path, const QString &act) {
    // The entry is looked up by path, and a path that is no longer listed is ignored.
    const int row = m_items.rowOf(path);
    if (row >= 0) spawn(runAct(m_items.records().at(row), act));
}

void RecentPage::reload() {
    spawn(load());
}

void RecentPage::open(int row) {
    if (row < 0 || row >= m_items.rowCount()) return;
    spawn(openTask(m_items.records().at(row)));
}
