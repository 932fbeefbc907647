/*
 * Shows the trash as a list model and runs its actions. TrashList builds its rows from records and
 * reads the selection through a pointer to the page's own set. load fetches the items through
 * LoadState, prunes the selection to ids still present, then resets the rows. restore, purge and
 * empty call the API, report the outcome, clear the selection and reload. A QPointer guards
 * against the page being destroyed during an await. The invokable methods start these tasks with
 * spawn and return at once.
 */
#include "trash/trashpage.h"

#include "apiclient.h"
#include "appsession.h"
#include "async.h"
#include "batchresult.h"
#include "formatting.h"
#include "interaction.h"
#include "messenger.h"
#include "paths.h"

#include <QPointer>

#include <exception>
#include <memory>
#include <optional>
#include <utility>

QVariant TrashList::recordData(const TrashItem &item, int role) const {
    switch (role) {
    case IdRole:
        return item.id;
    case NameRole:
        return item.name;
    case SubtitleRole:
        return subtitle(item);
    case EntryRole:
        return QVariantMap{{QStringLiteral("name"), item.name}, {QStringLiteral("dir"), item.dir}};
    case SelectedRole:
        // m_selected stays null until setSelected is called, and until then every row reads as
        // unselected.
        return m_selected && m_selected->contains(item.id);
    default:
        return {};
    }
}

QHash<int, QByteArray> TrashList::roleNames() const {
    return {{IdRole, "itemId"},
            {NameRole, "name"},
            {SubtitleRole, "subtitle"},
            {EntryRole, "entry"},
            {SelectedRole, "selected"}};
}

QString TrashList::subtitle(const TrashItem &item) {
    // A folder gets one part; a file with an expiry date gets three: origin, size and date.
    QStringList parts{QStringLiteral("из ") + folderTitle(parentOf(item.path))};
    if (!item.dir) parts.append(fmtSize(item.size));
    if (item.expiresAt.isValid())
        parts.append(QStringLiteral("исчезнет ") + fmtShortDate(item.expiresAt));
    return parts.join(QStringLiteral(" · "));
}

namespace {

// Brings the storage figures up to date; its failures do not concern the action.
void refreshSession() {
    if (AppSession *session = AppSession::instance()) session->startRefresh();
}

} // namespace

TrashPage::TrashPage(QObject *parent) : QObject(parent) {
    // Both the list and the set are members of the page, so the pointer stays valid for the list's
    // whole life.
    m_items.setSelected(&m_selected);
    // Forwards load changes, because canEmpty depends on the load state.
    connect(&m_load, &LoadState::changed, this, &TrashPage::changed);
}

QString TrashPage::title() const {
    if (!selectionMode()) return QStringLiteral("Корзина");
    return QStringLiteral("Выбрано: %1").arg(m_selected.size());
}

bool TrashPage::canEmpty() const {
    // False while loading, after a failure, or when the trash has no rows.
    return m_load.loaded() && m_items.rowCount() > 0;
}

QStringList TrashPage::selectedIds() const {
    QStringList ids;
    // Ids come in the list's order, not in the order they were selected.
    for (const TrashItem &item : m_items.records())
        if (m_selected.contains(item.id)) ids.append(item.id);
    return ids;
}

QString TrashPage::purgeQuestion(qsizetype n) {
    // For n = 5, the text is "5 объектов — восстановить будет невозможно."
    if (n == 1) return QStringLiteral("Восстановить будет невозможно.");
    return QString::number(n) + u' ' +
           plural(n, QStringLiteral("объект"), QStringLiteral("объекта"),
                  QStringLiteral("объектов")) +
           QStringLiteral(" — восстановить будет невозможно.");
}

// Keeps only ids still in the list. For example, {a, b, c} against a new list holding a and c
// becomes {a, c} and emits. When nothing drops out, nothing is emitted.
void TrashPage::keepSelection(const QList<TrashItem> &items) {
    if (m_selected.isEmpty()) return;
    QSet<QString> present;
    for (const TrashItem &item : items)
        if (m_selected.contains(item.id)) present.insert(item.id);
    if (present.size() == m_selected.size()) return;
    m_selected = std::move(present);
    emit selectionChanged();
}

QCoro::Task<> TrashPage::load() {
    const std::shared_ptr<ApiClient> api = AppSession::currentApi();
    if (!api) co_return;
    QCoro::Task<LoadState::Outcome> loading =
        m_load.run(api->trash(), [this](QList<TrashItem> items) {
            // Prunes the selection before the reset, so the new rows show it already pruned.
            keepSelection(items);
            m_items.reset(std::move(items));
            // The lambda tells LoadState whether the result is empty.
            return m_items.rowCount() == 0;
        });
    co_await std::move(loading);
}

QCoro::Task<> TrashPage::restore(QStringList ids) {
    const std::shared_ptr<ApiClient> api = AppSession::currentApi();
    if (ids.isEmpty() || !api) co_return;
    // The page may be destroyed while the call is pending; self then reads null.
    QPointer<TrashPage> self(this);
    std::optional<BatchResult> result;
    try {
        // On an exception the error is shown and result stays empty, so nothing follows.
        result = co_await api->restore(ids);
    } catch (const std::exception &e) {
        showError(e);
    }
    if (!result) co_return;
    report(*result, result->done == 1 ? QStringLiteral("Восстановлено")
                                      : QStringLiteral("Восстановлено: %1").arg(result->done));
    // The outcome is reported even when the page is gone; only the selection and the reload need
    // it.
    if (!self) co_return;
    self->clearSelection();
    co_await self->load();
}

QCoro::Task<> TrashPage::purge(QStringList ids) {
    Interaction *ui = Interaction::current();
    if (ids.isEmpty() || !ui || !AppSession::currentApi()) co_return;
    QPointer<TrashPage> self(this);
    const bool yes =
        co_await ui->confirm(QStringLiteral("Удалить навсегда?"), purgeQuestion(ids.size()),
                             QStringLiteral("Удалить"), true);
    // The session is read again, because it may have changed while the dialog was open.
    const std::shared_ptr<ApiClient> api = AppSession::currentApi();
    if (!yes || !api) co_return;
    std::optional<BatchResult> result;
    try {
        result = co_await api->purge(ids);
    } catch (const std::exception &e) {
        showError(e);
    }
    if (!result) co_return;
    report(*result, QStringLiteral("Удалено навсегда"));
    if (self) {
        self->clearSelection();
        co_await self->load();
    }
    // The storage figures are refreshed even if the page is gone, since purging changes them.
    refreshSession();
}

QCoro::Task<> TrashPage::empty() {
    Interaction *ui = Interaction::current();
    if (!ui || !AppSession::currentApi()) co_return;
    QPointer<TrashPage> self(this);
    const bool yes = co_await ui->confirm(
        QStringLiteral("Очистить корзину?"),
        QStringLiteral("Все объекты будут удалены без возможности восстановления."),
        QStringLiteral("Очистить"), true);
    const std::shared_ptr<ApiClient> api = AppSession::currentApi();
    if (!yes || !api) co_return;
    // emptyTrash returns no result, so success is tracked with a flag.
    bool done = false;
    try {
        co_await api->emptyTrash();
        done = true;
    } catch (const std::exception &e) {
        showError(e);
    }
    if (!done) co_return;
    showSnack(QStringLiteral("Корзина очищена"));
    if (self) co_await self->load();
    refreshSession();
}

void TrashPage::reload() {
    spawn(load());
}

void TrashPage::toggle(const QString &id) {
    // remove fails when the id is absent, in which case it is inserted, so each call flips the
    // row.
    if (!m_selected.remove(id)) m_selected.insert(id);
    m_items.selectionChanged(id);
    emit selectionChanged();
}

void TrashPage::clearSelection() {
    // Emits nothing when nothing was selected.
    if (m_selected.isEmpty()) return;
    m_selected.clear();
    m_items.allSelectionChanged();
    emit selectionChanged();
}

void TrashPage::restoreOne(const QString &id) {
    spawn(restore({id}));
}

void TrashPage::purgeOne(const QString &id) {
    spawn(purge({id}));
}

void TrashPage::selectAll() {
    // Adds to the existing selection; ids already in it are kept once.
    for (const TrashItem &item : m_items.records())
        m_selected.insert(item.id);
    m_items.allSelectionChanged();
    emit selectionChanged();
}

void TrashPage::restoreSelected() {
    spawn(restore(selectedIds()));
}

void TrashPage::purgeSelected() {
    spawn(purge(selectedIds()));
}

void TrashPage::emptyTrash() {
    spawn(empty());
}
