/*
 * Drives one folder screen. The constructor reads the stored grid and sort preferences and
 * subscribes to upload events, and componentComplete starts the first load. Each load fetches the
 * listing and its order through fetchListing, then applyListing prunes the selection and hands
 * table, order and selection to the model. Every selection change ends in selectionChanged, which
 * pushes m_selected into the model and emits changed. Actions, menu choices, keys and drops spawn
 * coroutines that hold a QPointer to the page and touch it after an await only if it still exists,
 * while m_sortGeneration and m_reloadGeneration let a late worker sort or a superseded delayed
 * reload drop its result.
 */
#include "drive/folderpage.h"

#include "appsession.h"
#include "async.h"
#include "entries/fileactions.h"
#include "entrysort.h"
#include "interaction.h"
#include "messenger.h"
#include "navigator.h"
#include "offthread.h"
#include "paths.h"
#include "search/searchpage.h"
#include "uploadmanager.h"
#include "uploads/folderuploads.h"
#include "waits.h"

#include <QFileInfo>

#include <algorithm>
#include <array>
#include <chrono>
#include <exception>
#include <utility>

namespace {

// Preference keys read in the constructor and written back by setGrid and setSort.
const QString kGridKey = QStringLiteral("view.grid");
const QString kSortKey = QStringLiteral("view.sort");

// From this many entries the order is worked out on a worker thread.
constexpr qsizetype kSortOffThreadEntries = 1000;

} // namespace

// A folder's entries in server order and the order shown (by key), read and sorted off the
// GUI thread when large. Reads only its arguments, so the page may go meanwhile.
QCoro::Task<FolderPage::Listing> FolderPage::fetchListing(std::shared_ptr<ApiClient> api,
                                                          QString path, QString key) {
    EntryTable table = co_await api->listTable(std::move(path));
    // A named task, as in ApiClient::list.
    QCoro::Task<QList<quint32>> sorting = offThread(
        table.size() >= kSortOffThreadEntries, [table, key] { return sortedOrder(table, key); });
    // The flag is true from kSortOffThreadEntries up, so a folder of 999 entries passes false and
    // one of 1000 passes true; the lambda captures table and key by value.
    QList<quint32> order = co_await std::move(sorting);
    // The key travels with the result so applyListing can compare it with the sort in effect when
    // the answer lands.
    co_return Listing{std::move(table), std::move(order), std::move(key)};
}

FolderPage::FolderPage(QObject *parent) : QObject(parent) {
    // Without a preferences store the member defaults stay: grid on, sorted by name.
    if (PreferencesStore *prefs = AppSession::preferences()) {
        m_grid = prefs->getBool(kGridKey, true);
        m_sort = prefs->getString(kSortKey, QStringLiteral("name"));
        // A stored key this version does not know shows the default order.
        if (sort() == ByName) m_sort = QStringLiteral("name");
    }
    // LoadState changes surface as the page's own changed signal, so bindings on properties that
    // read the load state re-evaluate.
    connect(&m_load, &LoadState::changed, this, &FolderPage::changed);
    connect(UploadManager::instance(), &UploadManager::completed, this,
            [this](const UploadTaskPtr &task) {
                // A null task is ignored.
                if (!task) return;
                // Reloads when the upload landed directly in this folder, or when the parent of
                // its joined remote path is this folder.
                if (task->remoteDir == m_path ||
                    parentOf(joinPath(task->remoteDir, task->name)) == m_path)
                    scheduleReload();
            });
    // A folder upload's folder shows up here as it is made, before its files arrive.
    connect(UploadManager::instance(), &UploadManager::folderCreated, this,
            [this](const QString &path) {
                // Only a folder created directly inside this one is shown here; deeper ones are
                // not.
                if (parentOf(path) == m_path) scheduleReload();
            });
}

// Runs after QML has applied all properties, so the load uses the path set in the view rather than
// the default "/".
void FolderPage::componentComplete() {
    load();
}

// Only notifies; a new path is not loaded until load() or componentComplete runs.
void FolderPage::setPath(const QString &path) {
    if (path == m_path) return;
    m_path = path;
    emit changed();
}

void FolderPage::setRoot(bool root) {
    if (root == m_root) return;
    m_root = root;
    emit changed();
}

QString FolderPage::selectionTitle() const {
    return QStringLiteral("Выбрано: ") + QString::number(m_selected.size());
}

QString FolderPage::title() const {
    return folderTitle(m_path);
}

// Empty for "/"; for a folder directly under the root only the fixed label, otherwise the label
// followed by parentOf(m_path).
QString FolderPage::subtitle() const {
    if (m_path == QLatin1String("/")) return QString();
    const QString parent = parentOf(m_path);
    return parent == QLatin1String("/") ? QStringLiteral("Мой диск")
                                        : QStringLiteral("Мой диск") + parent;
}

std::optional<QList<Entry>> FolderPage::entries() const {
    // Nothing before the first applied listing, so callers can tell "not loaded" from "empty
    // folder".
    if (!m_listed) return std::nullopt;
    return m_model.table().entries();
}

QList<Entry> FolderPage::selectedEntries() const {
    QList<Entry> out;
    // Before a listing or with nothing selected the result is empty.
    if (!m_listed || m_selected.isEmpty()) return out;
    const EntryTable &table = m_model.table();
    // Walks the table and keeps selected paths, so the result follows server order, not display
    // order or the order of clicks.
    for (qsizetype i = 0; i < table.size(); ++i)
        if (m_selected.contains(table.path(i))) out.append(table.entry(i));
    return out;
}

QList<Entry> FolderPage::entriesOf(const QStringList &paths) const {
    QList<Entry> out;
    // Paths the model no longer knows are skipped, so a stale path yields fewer targets rather
    // than an error.
    for (const QString &path : paths)
        if (std::optional<Entry> e = m_model.entryOf(path)) out.append(std::move(*e));
    return out;
}

QList<Entry> FolderPage::siblingsOf(const Entry &entry) const {
    // Only images and videos page through siblings in the viewer; other entries get an empty list.
    if (!entry.isImage() && !entry.isVideo()) return {};
    return m_model.media();
}

void FolderPage::selectionChanged() {
    // Every change to m_selected must pass through here so the model's selected role and the
    // page's counts stay in step.
    m_model.setSelected(m_selected);
    emit changed();
}

// Returns whether the new folder is empty; loadTask hands this callback to m_load.run.
bool FolderPage::applyListing(Listing listing) {
    if (!m_selected.isEmpty()) {
        // Selected entries that are gone leave the selection (lookups only: no set of 100,000).
        QSet<QString> kept;
        for (qsizetype i = 0; i < listing.table.size(); ++i)
            if (QString path = listing.table.path(i); m_selected.contains(path))
                kept.insert(std::move(path));
        m_selected = std::move(kept);
    }
    // The order was chosen while the answer was on its way.
    if (listing.sort != m_sort) listing.order = sortedOrder(listing.table, m_sort);
    // Bumping the generation makes resort discard any worker sort still running for the previous
    // table, whose order indexes rows that no longer match.
    ++m_sortGeneration;
    const bool empty = listing.table.isEmpty();
    // The pruned selection goes in, so the model never marks a path the new table lacks.
    m_model.setEntries(std::move(listing.table), std::move(listing.order), m_selected);
    m_listed = true;
    emit changed();
    return empty;
}

// --- loading ---------------------------------------------------------------------------

QCoro::Task<> FolderPage::loadTask() {
    const std::shared_ptr<ApiClient> api = AppSession::currentApi();
    // With no current API client nothing is fetched.
    if (!api) co_return;
    // The order is requested for the sort in effect now; applyListing redoes it if the user
    // changes the sort before the answer comes.
    QCoro::Task<LoadState::Outcome> loading =
        m_load.run(fetchListing(api, m_path, m_sort),
                   [this](Listing listing) { return applyListing(std::move(listing)); });
    co_await std::move(loading);
}

void FolderPage::load() {
    spawn(loadTask());
}

void FolderPage::scheduleReload() {
    // Each call bumps the generation, so a burst of completions collapses into one reload: uploads
    // finishing at 0, 200 and 500 ms give a single load about 1100 ms in, from the third wait.
    spawn(reloadLater(++m_reloadGeneration), {});
}

QCoro::Task<> FolderPage::reloadLater(quint64 generation) {
    QPointer<FolderPage> self(this);
    // Any exception from the wait or the reload is caught and dropped, so a background reload
    // surfaces no error.
    try {
        co_await Waits::instance()->wait(std::chrono::milliseconds(kReloadDelayMs));
        // A later completion restarted the wait, or the page is gone.
        if (!self || self->m_reloadGeneration != generation) co_return;
        // The page is reached through self after the await, never through this.
        co_await self->loadTask();
    } catch (...) {
    }
}

// --- selection -------------------------------------------------------------------------

void FolderPage::toggle(const QString &path) {
    // remove returns false when the path was not selected; it is then added only if a row shows
    // it, so unknown paths never enter the selection.
    if (!m_selected.remove(path)) {
        if (m_model.rowOf(path) < 0) return;
        m_selected.insert(path);
    }
    selectionChanged();
}

void FolderPage::clearSelection() {
    if (m_selected.isEmpty()) return;
    m_selected.clear();
    selectionChanged();
}

void FolderPage::selectAll() {
    // Before the first listing nothing happens; otherwise every path in the table is added to
    // whatever is already selected.
    if (!m_listed) return;
    const EntryTable &table = m_model.table();
    for (qsizetype i = 0; i < table.size(); ++i)
        m_selected.insert(table.path(i));
    selectionChanged();
}

void FolderPage::selectRows(int first, int last) {
    // Clamped to existing rows: (5, -2) with 4 rows swaps to (-2, 5), then becomes 0..3; with no
    // rows last is -1 and the selection is emptied.
    if (first > last) std::swap(first, last);
    first = std::max(first, 0);
    last = std::min(last, m_model.rowCount() - 1);
    QSet<QString> rows;
    for (int row = first; row <= last; ++row)
        rows.insert(m_model.pathAt(row));
    // The selection is replaced by exactly these rows; an identical set skips the model update and
    // signal.
    if (rows == m_selected) return;
    m_selected = std::move(rows);
    selectionChanged();
}

void FolderPage::tap(const QString &path) {
    if (selectionMode())
        toggle(path);
    else
        open(path);
}

// --- opening ---------------------------------------------------------------------------

QCoro::Task<> FolderPage::openFolder(QString path) {
    // The pushed page is never a root page, so it offers a back button.
    const QVariantMap properties{{QStringLiteral("path"), path}, {QStringLiteral("root"), false}};
    QCoro::Task<QVariant> shown = Interaction::present(
        Interaction::Presentation::Screen, QStringLiteral("FolderPageView"), properties);
    co_await std::move(shown);
}

QCoro::Task<> FolderPage::openTask(Entry entry) {
    QPointer<FolderPage> self(this);
    // Siblings are taken before the await, from the order shown at the moment of opening.
    const bool changed =
        co_await EntryActions::openEntry(QPointer<QObject>(this), entry, siblingsOf(entry));
    // Reloads only when the open reports a change and the page still exists.
    if (changed && self) co_await self->loadTask();
}

void FolderPage::open(const QString &path) {
    // A path no row knows is ignored.
    if (std::optional<Entry> e = m_model.entryOf(path)) spawn(openTask(std::move(*e)));
}

// --- actions ---------------------------------------------------------------------------

QCoro::Task<> FolderPage::runAct(Act act, QList<Entry> targets) {
    // No targets: EntryActions is not called at all.
    if (targets.isEmpty()) co_return;
    QPointer<FolderPage> self(this);
    // The viewer's pages: only opening needs them.
    QList<Entry> siblings = act == Act::Open ? siblingsOf(targets.constFirst()) : QList<Entry>();
    const bool changed = co_await EntryActions::run(QPointer<QObject>(this), act, targets, m_path,
                                                    std::move(siblings));
    // Nothing changed, or the page went away during the action: no reload.
    if (!changed || !self) co_return;
    // Cleared before reloading, since applyListing would otherwise keep any targets still present
    // in the new listing.
    self->clearSelection();
    co_await self->loadTask();
}

void FolderPage::act(const QString &act, const QStringList &paths) {
    // Unknown action names are ignored.
    if (const auto a = EntryActions::actFromName(act)) spawn(runAct(*a, entriesOf(paths)));
}

void FolderPage::actOnSelection(const QString &act) {
    if (const auto a = EntryActions::actFromName(act)) spawn(runAct(*a, selectedEntries()));
}

QVariantList FolderPage::entryMenu(const QString &path) const {
    const std::optional<Entry> e = m_model.entryOf(path);
    return e ? EntryActions::menuVariant(EntryActions::menuItems({*e})) : QVariantList();
}

QVariantList FolderPage::selectionMenu() const {
    return EntryActions::menuVariant(EntryActions::menuItems(selectedEntries()));
}

QVariantList FolderPage::menuAt(const QString &path) {
    // A path no row shows gives no menu and leaves the selection as it is.
    if (m_model.rowOf(path) < 0) return {};
    // A secondary click on an unselected entry makes it the whole selection; on a selected one the
    // selection stays, so the menu targets every selected entry.
    if (!m_selected.contains(path)) {
        m_selected = {path};
        selectionChanged();
    }
    // The targets are kept until menuClosed, so the chosen action applies to what the menu was
    // opened for even if the selection changes while it is open.
    m_menuTargets = selectedEntries();
    return EntryActions::menuVariant(EntryActions::menuItems(m_menuTargets));
}

QCoro::Task<> FolderPage::closeMenu(QString act) {
    // Exchanging empties m_menuTargets, so a repeated close has no targets to act on.
    QList<Entry> targets = std::exchange(m_menuTargets, {});
    if (act.isEmpty()) {
        // A dismissed menu of a single entry drops that selection; of several, keeps it.
        if (targets.size() == 1) clearSelection();
        co_return;
    }
    // Unknown action names are ignored.
    if (const auto a = EntryActions::actFromName(act)) co_await runAct(*a, std::move(targets));
}

void FolderPage::menuClosed(const QString &act) {
    spawn(closeMenu(act));
}

QCoro::Task<> FolderPage::addMenuTask(Add choice) {
    QPointer<FolderPage> self(this);
    // The folder is read before any await, so the action goes to the folder shown when the sheet
    // closed.
    const QString folder = m_path;
    if (choice == NewFolder) {
        const bool created = co_await FileActions::createFolder(folder);
        // Only folder creation reloads here; upload completions reach the page through the
        // UploadManager connections made in the constructor.
        if (created && self) co_await self->loadTask();
    } else if (choice == UploadFiles) {
        co_await FileActions::pickAndUpload(folder);
    } else if (choice == UploadFolder) {
        co_await FolderUploads::pickAndUpload(folder);
    }
}

void FolderPage::addMenuClosed(Add choice) {
    spawn(addMenuTask(choice));
}

// --- view preferences ------------------------------------------------------------------

namespace {
// The one mapping between Sort values and stored keys, used one way by sort() and the other by
// setSort().
constexpr std::array<std::pair<FolderPage::Sort, QLatin1StringView>, 3> kSortKeys{{
    {FolderPage::ByName, QLatin1StringView("name")},
    {FolderPage::ByDate, QLatin1StringView("date")},
    {FolderPage::BySize, QLatin1StringView("size")},
}};
} // namespace

FolderPage::Sort FolderPage::sort() const {
    for (const auto &[sort, key] : kSortKeys)
        if (m_sort == key) return sort;
    // Any key not in the table, including an empty one, reads as ByName.
    return ByName;
}

void FolderPage::setSort(Sort sort) {
    // A Sort value missing from the table keeps "name".
    QString key = QStringLiteral("name");
    for (const auto &[value, name] : kSortKeys)
        if (value == sort) key = name;
    // Same key: no resort, no signal, no stored preference.
    if (key == m_sort) return;
    m_sort = key;
    // The new generation invalidates any earlier worker sort still running.
    const quint64 generation = ++m_sortGeneration;
    const EntryTable table = m_model.table();
    // Below kSortOffThreadEntries the new order is applied at once; from 1000 entries the old
    // order stays shown until resort finishes.
    if (table.size() < kSortOffThreadEntries)
        m_model.setOrder(sortedOrder(table, m_sort));
    else
        spawn(resort(table, key, generation), {});
    emit changed();
    if (PreferencesStore *prefs = AppSession::preferences()) prefs->setStringSoon(kSortKey, key);
}

// A large folder is sorted on the worker and shown in the new order when that is done, unless
// another order or another listing came meanwhile.
QCoro::Task<> FolderPage::resort(EntryTable table, QString key, quint64 generation) {
    QPointer<FolderPage> self(this);
    QCoro::Task<QList<quint32>> sorting =
        offThread(true, [table, key] { return sortedOrder(table, key); });
    QList<quint32> order = co_await std::move(sorting);
    // A stale result, because the page is gone or another sort or listing moved the generation on,
    // goes to releaseOffThread instead of the model.
    if (!self || self->m_sortGeneration != generation) {
        releaseOffThread(std::move(order));
        co_return;
    }
    // The table is still the model's (a new listing would have moved the generation on).
    self->m_model.setOrder(std::move(order));
}

void FolderPage::setGrid(bool grid) {
    if (grid == m_grid) return;
    m_grid = grid;
    emit changed();
    // Stored like the sort key, after the change is announced.
    if (PreferencesStore *prefs = AppSession::preferences()) prefs->setBoolSoon(kGridKey, grid);
}

// --- keys, drops, navigation -----------------------------------------------------------

bool FolderPage::handleKey(int key, int modifiers, const QString &currentPath) {
    // Only Shift, Control, Alt and Meta count, so Enter on the keypad, which carries the keypad
    // modifier, still compares equal to NoModifier.
    const auto mods = Qt::KeyboardModifiers(modifiers) & (Qt::ShiftModifier | Qt::ControlModifier |
                                                          Qt::AltModifier | Qt::MetaModifier);
    // An empty or unknown currentPath gives no current entry.
    const std::optional<Entry> current = m_model.entryOf(currentPath);
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!current || mods != Qt::NoModifier) return false;
        spawn(openTask(*current));
        return true;
    case Qt::Key_Delete: {
        // Delete acts on the selection, or on the focused entry when nothing is selected.
        if (mods != Qt::NoModifier) return false;
        QList<Entry> targets = selectedEntries();
        if (targets.isEmpty() && current) targets.append(*current);
        if (targets.isEmpty()) return false;
        spawn(runAct(Act::Delete, targets));
        return true;
    }
    case Qt::Key_F2: {
        // Renames exactly one entry: the single selected one, or the focused one when nothing is
        // selected; with two or more selected the key is left unused.
        if (mods != Qt::NoModifier) return false;
        const QList<Entry> selected = selectedEntries();
        std::optional<Entry> target;
        if (selected.size() == 1)
            target = selected.constFirst();
        else if (selected.isEmpty() && current)
            target = *current;
        if (!target) return false;
        spawn(runAct(Act::Rename, {*target}));
        return true;
    }
    case Qt::Key_A:
        // Only Ctrl+A; A alone or with other modifiers is not used.
        if (mods != Qt::ControlModifier) return false;
        selectAll();
        return true;
    case Qt::Key_F5:
        if (mods != Qt::NoModifier) return false;
        load();
        return true;
    case Qt::Key_Backspace:
    case Qt::Key_Up:
        // Backspace alone or Alt+Up goes back; on a root page the key is left unused.
        if (key == Qt::Key_Backspace ? mods != Qt::NoModifier : mods != Qt::AltModifier)
            return false;
        if (m_root) return false;
        back();
        return true;
    case Qt::Key_Escape:
        // Escape is consumed only while something is selected.
        if (!selectionMode() || mods != Qt::NoModifier) return false;
        clearSelection();
        return true;
    default:
        return false;
    }
}

namespace {
QStringList localFiles(const QList<QUrl> &urls) {
    QStringList out;
    for (const QUrl &url : urls)
        if (url.isLocalFile()) out.append(url.toLocalFile());
    return out;
}
} // namespace

bool FolderPage::canDrop(const QList<QUrl> &urls) const {
    return !localFiles(urls).isEmpty();
}

int FolderPage::drop(const QList<QUrl> &urls) {
    const QStringList paths = localFiles(urls);
    // Nothing local: nothing is queued and 0 is returned.
    if (paths.isEmpty()) return 0;
    // Folders go up as trees (a link to a folder is left to the files' step, which skips it).
    QStringList files;
    QStringList folders;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        (info.isDir() && !info.isSymLink() ? folders : files).append(path);
    }
    if (!files.isEmpty()) spawn(FileActions::enqueueFiles(files, m_path));
    if (!folders.isEmpty()) spawn(FolderUploads::uploadFolders(folders, m_path));
    // Counts every local path handed on, so two files and one folder give 3.
    return int(paths.size());
}

void FolderPage::back() {
    Navigator::instance()->pop();
}

void FolderPage::goHome() {
    // Returns to the first page on the navigator's stack.
    Navigator::instance()->popToFirst();
}

void FolderPage::openSearch() {
    spawn(SearchPage::openSearch());
}
