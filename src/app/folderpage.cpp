/*
 * Drives a QML folder page. It lists one server path, keeps the selection and view settings, and
 * runs the file actions. loadTask stores the raw listing in m_entries and a sorted copy in
 * m_model. The selection m_selected holds paths and is pruned on each new listing. Taps, context
 * menus and keys all end in runAct, started through detach. Any action that reports a change
 * clears the selection and loads the listing again. Finished uploads into this folder trigger a
 * delayed reload that a generation counter debounces. Grid mode and sort key are read from
 * AppSession at construction and written back when changed.
 */
#include "folderpage.h"

#include "apiexception.h"
#include "appsession.h"
#include "downloads.h"
#include "entrysort.h"
#include "fileactions.h"
#include "interaction.h"
#include "messenger.h"
#include "navigator.h"
#include "paths.h"
#include "uploadmanager.h"
#include "waits.h"

#include <chrono>
#include <exception>

namespace {

// Both settings are read in the constructor and written back by setGrid and setSort.
const QString kGridKey = QStringLiteral("view.grid");
const QString kSortKey = QStringLiteral("view.sort");

// Every operation started from QML reports its own failures; anything else that escapes
// would vanish unseen in a coroutine nobody awaits.
QCoro::Task<> detach(QCoro::Task<> task) {
    try {
        co_await std::move(task);
    } catch (const std::exception &e) {
        showError(e);
    } catch (...) {
    }
}

// Prefers the server's message from an ApiException, and otherwise uses what() decoded as UTF-8.
QString messageOf(const std::exception &e) {
    if (const auto *api = dynamic_cast<const ApiException *>(&e)) return api->message();
    return QString::fromUtf8(e.what());
}

} // namespace

FolderPage::FolderPage(QObject *parent) : QObject(parent) {
    // Without a session the defaults stay in place: grid view, sorted by "name".
    if (AppSession *session = AppSession::instance()) {
        m_grid = session->getBool(kGridKey, true);
        m_sort = session->getString(kSortKey, QStringLiteral("name"));
    }
    connect(UploadManager::instance(), &UploadManager::completed, this,
            [this](const UploadTaskPtr &task) {
                if (!task) return;
                // An upload counts if its target folder is this page, or if its joined path has
                // this page as parent. The reload is scheduled, not run now, so a burst of
                // completions leads to one listing.
                if (task->remoteDir == m_path ||
                    parentOf(joinPath(task->remoteDir, task->name)) == m_path)
                    scheduleReload();
            });
}

// Runs after QML has set the initial properties, so the first listing uses the final path.
void FolderPage::componentComplete() {
    load();
}

// Changing the path does not reload; the caller must call load() itself.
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

// Empty at the root. A parent of "/" gives the bare drive label, and any other parent is appended
// to it, for example "Мой диск/a" for parent "/a".
QString FolderPage::subtitle() const {
    if (m_path == QLatin1String("/")) return QString();
    const QString parent = parentOf(m_path);
    return parent == QLatin1String("/") ? QStringLiteral("Мой диск")
                                        : QStringLiteral("Мой диск") + parent;
}

QString FolderPage::bodyState() const {
    // A listing outranks an error. A failed reload after a success keeps showing the old entries,
    // because m_entries stays set.
    if (!m_entries) return m_error ? QStringLiteral("error") : QStringLiteral("spinner");
    if (m_entries->isEmpty()) return QStringLiteral("empty");
    return m_grid ? QStringLiteral("grid") : QStringLiteral("list");
}

// Follows the listing order of m_entries, not the sorted display order.
QList<Entry> FolderPage::selectedEntries() const {
    QList<Entry> out;
    if (!m_entries || m_selected.isEmpty()) return out;
    for (const Entry &e : *m_entries)
        if (m_selected.contains(e.path)) out.append(e);
    return out;
}

// Paths missing from the model are skipped silently; the rest keep the order of paths.
QList<Entry> FolderPage::entriesOf(const QStringList &paths) const {
    QList<Entry> out;
    for (const QString &path : paths)
        if (const Entry *e = m_model.entryAt(path)) out.append(*e);
    return out;
}

void FolderPage::selectionChanged() {
    m_model.setSelected(m_selected);
    emit changed();
}

// Pruning happens before the model update, so the model never receives paths that are no longer in
// the folder.
void FolderPage::applyEntries(QList<Entry> entries) {
    if (!m_selected.isEmpty()) {
        // Selected entries that are gone leave the selection.
        QSet<QString> present;
        present.reserve(entries.size());
        for (const Entry &e : entries)
            present.insert(e.path);
        m_selected.intersect(present);
    }
    // The model gets a sorted copy, and m_entries keeps the server order so setSort can sort again
    // without a new request.
    m_model.setEntries(sortedEntries(entries, m_sort), m_selected);
    m_entries = std::move(entries);
    // Clears any earlier error, because a successful listing supersedes it.
    m_error.reset();
    emit changed();
}

// --- loading ---------------------------------------------------------------------------

QCoro::Task<> FolderPage::loadTask() {
    QPointer<FolderPage> self(this);
    AppSession *session = AppSession::instance();
    std::shared_ptr<ApiClient> api = session ? session->api() : nullptr;
    if (!api) co_return;
    // The path is captured before the await, and the outcome is kept outside the try so that it is
    // applied only after the liveness check.
    const QString path = m_path;
    std::optional<QList<Entry>> result;
    QString failure;
    try {
        QList<Entry> list = co_await api->list(path);
        result = std::move(list);
    } catch (const std::exception &e) {
        failure = messageOf(e);
    }
    if (!self) co_return;
    if (result) {
        applyEntries(std::move(*result));
    } else {
        // On failure the previous entries stay, and only the error text changes.
        m_error = failure;
        emit changed();
    }
}

void FolderPage::load() {
    detach(loadTask());
}

// Each call bumps the generation, and only the wait that still matches it reloads. Example:
// completions give generations 1 and 2; wait 1 wakes, sees 2, and returns; wait 2 reloads once.
void FolderPage::scheduleReload() {
    reloadLater(++m_reloadGeneration);
}

QCoro::Task<> FolderPage::reloadLater(quint64 generation) {
    QPointer<FolderPage> self(this);
    try {
        co_await Waits::instance()->wait(std::chrono::milliseconds(kReloadDelayMs));
        // A later completion restarted the wait, or the page is gone.
        if (!self || self->m_reloadGeneration != generation) co_return;
        co_await self->loadTask();
    } catch (...) {
    }
}

// --- selection -------------------------------------------------------------------------

void FolderPage::toggle(const QString &path) {
    // remove() returns true when the path was selected, which makes it a deselect. Otherwise the
    // path is added only if the model knows it.
    if (!m_selected.remove(path)) {
        if (!m_model.entryAt(path)) return;
        m_selected.insert(path);
    }
    selectionChanged();
}

void FolderPage::clearSelection() {
    if (m_selected.isEmpty()) return;
    m_selected.clear();
    selectionChanged();
}

// Emits even when every entry was already selected.
void FolderPage::selectAll() {
    if (!m_entries) return;
    for (const Entry &e : *m_entries)
        m_selected.insert(e.path);
    selectionChanged();
}

void FolderPage::tap(const QString &path) {
    if (selectionMode())
        toggle(path);
    else
        open(path);
}

// --- opening ---------------------------------------------------------------------------

QCoro::Task<bool> FolderPage::openEntry(QPointer<QObject> context, Entry entry,
                                        QList<Entry> siblings) {
    // Folders navigate and report no change. Other non-media files open externally and report
    // false.
    Interaction *ui = Interaction::current();
    if (entry.dir) {
        if (ui) co_await ui->openFolder(entry.path);
        co_return false;
    }
    if (entry.isImage() || entry.isVideo()) {
        if (!ui) co_return false;
        // Builds the viewer's list from the media siblings only. Example: siblings [image a,
        // document b, video c] with entry c give media [a, c] and index 1.
        QList<Entry> media;
        int index = -1;
        for (const Entry &e : siblings) {
            if (!e.isImage() && !e.isVideo()) continue;
            if (index < 0 && e.path == entry.path) index = int(media.size());
            media.append(e);
        }
        // An entry missing from the siblings is shown alone at the front, at index 0.
        if (index < 0) {
            media.prepend(entry);
            index = 0;
        }
        const bool deleted = co_await ui->openViewer(media, index);
        co_return deleted;
    }
    co_await Downloads::openExternally(context, entry);
    co_return false;
}

QCoro::Task<> FolderPage::openTask(Entry entry) {
    QPointer<FolderPage> self(this);
    // Siblings come from the model, so the viewer steps through entries in display order. A true
    // result means something was deleted in the viewer, which triggers a reload.
    const bool changed = co_await openEntry(QPointer<QObject>(this), entry, m_model.entries());
    if (changed && self) co_await self->loadTask();
}

void FolderPage::open(const QString &path) {
    if (const Entry *e = m_model.entryAt(path)) detach(openTask(*e));
}

// --- actions ---------------------------------------------------------------------------

QString FolderPage::actName(Act act) {
    switch (act) {
    case Act::Open: return QStringLiteral("open");
    case Act::Download: return QStringLiteral("download");
    case Act::Share: return QStringLiteral("share");
    case Act::Rename: return QStringLiteral("rename");
    case Act::Move: return QStringLiteral("move");
    case Act::Copy: return QStringLiteral("copy");
    case Act::Delete: return QStringLiteral("delete");
    }
    // Reached only for values outside the enum, and then yields an empty name.
    return QString();
}

// An unknown name gives nullopt, so act() and actOnSelection() ignore it.
std::optional<FolderPage::Act> FolderPage::actFromName(const QString &name) {
    for (Act act : {Act::Open, Act::Download, Act::Share, Act::Rename, Act::Move, Act::Copy,
                    Act::Delete})
        if (actName(act) == name) return act;
    return std::nullopt;
}

QList<FolderPage::MenuItem> FolderPage::menuItems(const QList<Entry> &targets) {
    // Open, Share and Rename need exactly one target, and Download needs at least one file.
    // Example: two folders get only Move, Copy and Delete, and no targets get the same three.
    const bool single = targets.size() == 1;
    const bool anyFile =
        std::any_of(targets.cbegin(), targets.cend(), [](const Entry &e) { return !e.dir; });
    QList<MenuItem> items;
    if (single) {
        const bool dir = targets.constFirst().dir;
        items.append({Act::Open, dir ? QStringLiteral("Открыть") : QStringLiteral("Просмотр"),
                      dir ? QStringLiteral("open-folder") : QStringLiteral("eye")});
    }
    if (anyFile) items.append({Act::Download, QStringLiteral("Скачать"), QStringLiteral("download")});
    if (single) {
        items.append({Act::Share, QStringLiteral("Поделиться ссылкой"), QStringLiteral("link")});
        items.append({Act::Rename, QStringLiteral("Переименовать"), QStringLiteral("edit")});
    }
    items.append({Act::Move, QStringLiteral("Переместить"), QStringLiteral("drive-file-move")});
    items.append({Act::Copy, QStringLiteral("Копировать"), QStringLiteral("content-copy")});
    // The trailing true marks Delete as the destructive item.
    items.append({Act::Delete, QStringLiteral("Удалить"), QStringLiteral("trash"), true});
    return items;
}

QVariantList FolderPage::menuVariant(const QList<MenuItem> &items) {
    QVariantList out;
    for (const MenuItem &item : items)
        out.append(QVariantMap{{QStringLiteral("act"), actName(item.act)},
                               {QStringLiteral("text"), item.text},
                               {QStringLiteral("icon"), item.icon},
                               {QStringLiteral("danger"), item.danger}});
    return out;
}

QCoro::Task<> FolderPage::runAct(Act act, QList<Entry> targets) {
    if (targets.isEmpty()) co_return;
    QPointer<FolderPage> self(this);
    // The folder is captured up front because the move and copy dialogs receive it after the page
    // may have changed.
    const QString folder = m_path;
    bool changed = false;
    switch (act) {
    case Act::Open:
        co_await openTask(targets.constFirst());
        break;
    case Act::Download: {
        bool anyFolder = false;
        // Files download one at a time. Folders are skipped and reported once at the end, after
        // the loop.
        for (const Entry &e : targets) {
            if (e.dir) {
                anyFolder = true;
                continue;
            }
            // The page is the download context, so the loop stops if the page is destroyed between
            // files.
            if (!self) co_return;
            co_await Downloads::saveEntry(QPointer<QObject>(self.data()), e);
        }
        if (!self) co_return;
        if (anyFolder) showSnack(QStringLiteral("Папки можно скачать архивом в веб-интерфейсе"));
        break;
    }
    case Act::Share:
        co_await FileActions::showShareDialog(targets.constFirst());
        break;
    case Act::Rename:
        changed = co_await FileActions::renameEntry(targets.constFirst());
        break;
    case Act::Move:
        changed = co_await FileActions::moveOrCopy(targets, folder, FileActions::Mode::Move);
        break;
    case Act::Copy:
        changed = co_await FileActions::moveOrCopy(targets, folder, FileActions::Mode::Copy);
        break;
    case Act::Delete:
        changed = co_await FileActions::deleteEntries(targets);
        break;
    }
    // Only Rename, Move, Copy and Delete can set changed. Open reloads inside openTask, while
    // Download and Share never reload.
    if (!changed || !self) co_return;
    self->clearSelection();
    co_await self->loadTask();
}

void FolderPage::act(const QString &act, const QStringList &paths) {
    if (const auto a = actFromName(act)) detach(runAct(*a, entriesOf(paths)));
}

void FolderPage::actOnSelection(const QString &act) {
    if (const auto a = actFromName(act)) detach(runAct(*a, selectedEntries()));
}

QVariantList FolderPage::entryMenu(const QString &path) const {
    const Entry *e = m_model.entryAt(path);
    return e ? menuVariant(menuItems({*e})) : QVariantList();
}

QVariantList FolderPage::selectionMenu() const {
    return menuVariant(menuItems(selectedEntries()));
}

QVariantList FolderPage::menuAt(const QString &path) {
    if (!m_model.entryAt(path)) return {};
    // A right-click outside the selection replaces it with that one entry, and a right-click
    // inside keeps the whole group as targets.
    if (!m_selected.contains(path)) {
        m_selected = {path};
        selectionChanged();
    }
    // The targets are saved so that closeMenu acts on what the menu was built for, even if the
    // selection changes meanwhile.
    m_menuTargets = selectedEntries();
    return menuVariant(menuItems(m_menuTargets));
}

QCoro::Task<> FolderPage::closeMenu(QString act) {
    // The exchange empties the saved targets, so a second close finds none and runAct returns at
    // once.
    QList<Entry> targets = std::exchange(m_menuTargets, {});
    if (act.isEmpty()) {
        // A dismissed menu of a single entry drops that selection; of several, keeps it.
        if (targets.size() == 1) clearSelection();
        co_return;
    }
    if (const auto a = actFromName(act)) co_await runAct(*a, std::move(targets));
}

void FolderPage::menuClosed(const QString &act) {
    detach(closeMenu(act));
}

QCoro::Task<> FolderPage::addMenuTask(QString answer) {
    QPointer<FolderPage> self(this);
    const QString folder = m_path;
    // Answers other than "folder" and "files" do nothing.
    if (answer == QLatin1String("folder")) {
        const bool created = co_await FileActions::createFolder(folder);
        if (created && self) co_await self->loadTask();
    } else if (answer == QLatin1String("files")) {
        // No co_await inside the catch: the error is kept and shown after it.
        std::optional<QString> failure;
        try {
            co_await FileActions::pickAndUpload(folder);
        } catch (const std::exception &e) {
            failure = messageOf(e);
        }
        if (failure) showSnack(*failure, true);
    }
}

void FolderPage::addMenuClosed(const QString &answer) {
    detach(addMenuTask(answer));
}

// --- view preferences ------------------------------------------------------------------

void FolderPage::setSort(const QString &key) {
    if (key == m_sort) return;
    m_sort = key;
    // Sorts again from the stored raw listing, or from an empty one before the first load, and
    // keeps the selection.
    m_model.setEntries(sortedEntries(m_entries.value_or(QList<Entry>()), m_sort), m_selected);
    emit changed();
    if (AppSession *session = AppSession::instance()) session->setString(kSortKey, key);
}

void FolderPage::setGrid(bool grid) {
    if (grid == m_grid) return;
    m_grid = grid;
    emit changed();
    if (AppSession *session = AppSession::instance()) session->setBool(kGridKey, grid);
}

// --- keys, drops, navigation -----------------------------------------------------------

bool FolderPage::handleKey(int key, int modifiers, const QString &currentPath) {
    // The mask keeps only Shift, Control, Alt and Meta, so bits such as the keypad flag do not
    // stop a match.
    const auto mods = Qt::KeyboardModifiers(modifiers) &
                      (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const Entry *current = m_model.entryAt(currentPath);
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!current || mods != Qt::NoModifier) return false;
        detach(openTask(*current));
        return true;
    case Qt::Key_Delete: {
        if (mods != Qt::NoModifier) return false;
        QList<Entry> targets = selectedEntries();
        // Delete acts on the selection, or on the current entry when nothing is selected.
        if (targets.isEmpty() && current) targets.append(*current);
        if (targets.isEmpty()) return false;
        detach(runAct(Act::Delete, targets));
        return true;
    }
    case Qt::Key_F2: {
        if (mods != Qt::NoModifier) return false;
        const QList<Entry> selected = selectedEntries();
        std::optional<Entry> target;
        // F2 renames only one entry. With two or more selected it returns false and does nothing.
        if (selected.size() == 1)
            target = selected.constFirst();
        else if (selected.isEmpty() && current)
            target = *current;
        if (!target) return false;
        detach(runAct(Act::Rename, {*target}));
        return true;
    }
    case Qt::Key_A:
        if (mods != Qt::ControlModifier) return false;
        selectAll();
        return true;
    case Qt::Key_F5:
        if (mods != Qt::NoModifier) return false;
        load();
        return true;
    case Qt::Key_Backspace:
    case Qt::Key_Up:
        // Backspace must come without modifiers and Up needs exactly Alt. Neither goes back from
        // the root page.
        if (key == Qt::Key_Backspace ? mods != Qt::NoModifier : mods != Qt::AltModifier)
            return false;
        if (m_root) return false;
        back();
        return true;
    case Qt::Key_Escape:
        if (!selectionMode() || mods != Qt::NoModifier) return false;
        clearSelection();
        return true;
    // False tells the caller the key was not handled here.
    default:
        return false;
    }
}

namespace {
// Non-file URLs are dropped, so a drop is accepted only if at least one local file is in it.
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

// Returns 0 when there is nothing to upload, and otherwise the count from enqueueFiles.
int FolderPage::drop(const QList<QUrl> &urls) {
    const QStringList files = localFiles(urls);
    return files.isEmpty() ? 0 : FileActions::enqueueFiles(files, m_path);
}

void FolderPage::back() {
    Navigator::instance()->pop();
}

void FolderPage::goHome() {
    Navigator::instance()->popToFirst();
}
