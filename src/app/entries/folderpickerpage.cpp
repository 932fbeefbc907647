/*
 * Backs the QML folder picker screen. pickFolder presents the view with a title, start path and
 * excluded paths, and returns the string it answers, or nothing for a null answer. The view calls
 * start, open, goUp, retry and createFolder, each spawning load or newFolder. load switches m_path
 * at once, clears the previous outcome and fills PickerFolderList with sorted, filtered subfolders
 * through LoadState. m_started lets setStartPath move the picker only before the first load, and
 * the changed signal, also forwarded from LoadState, notifies every derived property.
 */
#include "entries/folderpickerpage.h"

#include "apiclient.h"
#include "appsession.h"
#include "async.h"
#include "interaction.h"
#include "messenger.h"
#include "navigator.h"
#include "paths.h"

#include <QPointer>

#include <algorithm>
#include <optional>
#include <utility>

// Unknown roles give an invalid QVariant.
QVariant PickerFolderList::recordData(const Entry &folder, int role) const {
    switch (role) {
    case NameRole:
        return folder.name;
    case PathRole:
        return folder.path;
    default:
        return {};
    }
}

QHash<int, QByteArray> PickerFolderList::roleNames() const {
    return {{NameRole, "name"}, {PathRole, "path"}};
}

namespace {

// Folders of a listing that may be offered, by lower-cased name in code order.
QList<Entry> offered(const QList<Entry> &entries, const QStringList &excluded) {
    // Names are lowered once into the key rather than on every comparison; stable_sort keeps
    // server order for names that match after lowering, such as Docs and docs.
    QList<std::pair<QString, Entry>> keyed;
    for (const Entry &entry : entries)
        if (entry.dir && !excluded.contains(entry.path))
            keyed.append({entry.name.toLower(), entry});
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<Entry> out;
    out.reserve(keyed.size());
    for (auto &item : keyed)
        out.append(std::move(item.second));
    return out;
}

} // namespace

FolderPickerPage::FolderPickerPage(QObject *parent) : QObject(parent) {
    // Any load-state change notifies every property bound to changed.
    connect(&m_load, &LoadState::changed, this, &FolderPickerPage::changed);
}

void FolderPickerPage::setTitle(const QString &title) {
    if (title == m_title) return;
    m_title = title;
    emit titleChanged();
}

void FolderPickerPage::setStartPath(const QString &path) {
    if (path == m_startPath) return;
    m_startPath = path;
    emit startPathChanged();
    // After the first load, a new start path only updates the property and does not move the
    // picker away from the folder it is in.
    if (!m_started) {
        m_path = path;
        emit changed();
    }
}

void FolderPickerPage::setExcluded(const QStringList &paths) {
    if (paths == m_excluded) return;
    m_excluded = paths;
    emit excludedChanged();
}

QString FolderPickerPage::pathLine() const {
    // Root shows the drive name alone; /Docs/A gives the drive name followed by /Docs/A.
    if (m_path == QLatin1String("/")) return QStringLiteral("Мой диск");
    return QStringLiteral("Мой диск") + m_path;
}

QString FolderPickerPage::upTitle() const {
    return folderTitle(parentOf(m_path));
}

QCoro::Task<> FolderPickerPage::load(QString target) {
    const std::shared_ptr<ApiClient> api = AppSession::currentApi();
    // Without a client nothing changes, not even m_path.
    if (!api) co_return;
    m_started = true;
    // m_path changes before the listing arrives, so the path line and up button already show the
    // target while it loads.
    m_path = target;
    // Another folder: what was listed before no longer applies.
    m_load.reset();
    emit changed();
    // Copied so the callback filters with the list as it was when this load started.
    const QStringList excluded = m_excluded;
    QCoro::Task<LoadState::Outcome> loading =
        m_load.run(api->list(target), [this, excluded](QList<Entry> entries) {
            m_folders.reset(offered(entries, excluded));
            // The callback answers true when the listing offers no folder.
            return m_folders.rowCount() == 0;
        });
    co_await std::move(loading);
}

QCoro::Task<> FolderPickerPage::newFolder() {
    // The page can be destroyed while the prompt or mkdir is pending; self is checked after each
    // await before members are touched.
    QPointer<FolderPickerPage> self(this);
    try {
        Interaction *ui = Interaction::current();
        if (!ui) co_return;
        const std::optional<QString> name =
            co_await ui->prompt(QStringLiteral("Новая папка"), QStringLiteral("Название"),
                                QStringLiteral("Новая папка"), QStringLiteral("Создать"));
        if (!name || !self) co_return;
        const std::shared_ptr<ApiClient> api = AppSession::currentApi();
        if (!api) co_return;
        // The folder is created inside the one open when the prompt was answered.
        const QString target = joinPath(m_path, *name);
        const Entry created = co_await api->mkdir(target);
        if (!self) co_return;
        // Uses the path the server returns, or the requested one when that is empty; the new
        // folder's listing is spawned, not awaited.
        spawn(load(created.path.isEmpty() ? target : created.path));
    } catch (const std::exception &e) {
        showError(e);
    }
}

QCoro::Task<std::optional<QString>> FolderPickerPage::pickFolder(QString title, QString startPath,
                                                                 QStringList excluded) {
    const QVariantMap properties{{QStringLiteral("title"), title},
                                 {QStringLiteral("startPath"), startPath},
                                 {QStringLiteral("excluded"), excluded}};
    QCoro::Task<QVariant> shown = Interaction::present(
        Interaction::Presentation::Screen, QStringLiteral("FolderPickerPageView"), properties);
    const QVariant answer = co_await std::move(shown);
    // A null answer means the screen was left without a choice; any other answer is converted to a
    // string.
    if (answer.isNull()) co_return std::nullopt;
    co_return answer.toString();
}

void FolderPickerPage::start() {
    spawn(load(m_startPath));
}

void FolderPickerPage::open(const QString &target) {
    spawn(load(target));
}

void FolderPickerPage::retry() {
    spawn(load(m_path));
}

void FolderPickerPage::goUp() {
    // At the root this does nothing.
    if (showUp()) spawn(load(parentOf(m_path)));
}

void FolderPickerPage::createFolder() {
    spawn(newFolder());
}

void FolderPickerPage::close() {
    Navigator::instance()->pop();
}
