/*
 * Backs a QML folder chooser. PickerFolderList is a flat model that exposes the name and path of
 * each folder. FolderPickerPage loads the current path, keeps its folders minus the excluded
 * paths, and sorts them by lower-cased name. A generation counter lets only the latest load change
 * the page's state. The start path sets the current path only until the first load begins.
 * newFolder asks for a name, creates the folder and then opens it.
 */
#include "folderpickerpage.h"

#include "apiclient.h"
#include "apiexception.h"
#include "appsession.h"
#include "interaction.h"
#include "messenger.h"
#include "navigator.h"
#include "paths.h"

#include <QPointer>

#include <algorithm>
#include <optional>
#include <utility>

// The list is flat: any valid parent has no rows.
int PickerFolderList::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_folders.size());
}

QVariant PickerFolderList::data(const QModelIndex &index, int role) const {
    // Rejects invalid indexes, indexes whose row is out of range, and indexes with a parent.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Entry &folder = m_folders.at(index.row());
    switch (role) {
    case NameRole: return folder.name;
    case PathRole: return folder.path;
    default: return {};
    }
}

QHash<int, QByteArray> PickerFolderList::roleNames() const {
    return {{NameRole, "name"}, {PathRole, "path"}};
}

// Replaces the whole list with one model reset.
void PickerFolderList::reset(QList<Entry> folders) {
    beginResetModel();
    m_folders = std::move(folders);
    endResetModel();
}

namespace {

// Folders of a listing that may be offered, by lower-cased name in code order.
QList<Entry> offered(const QList<Entry> &entries, const QStringList &excluded) {
    // Folders with the same lower-cased name keep their listing order because the sort is stable.
    // Example: [b, A, a] becomes [A, a, b].
    QList<std::pair<QString, Entry>> keyed;
    for (const Entry &entry : entries)
        if (entry.dir && !excluded.contains(entry.path)) keyed.append({entry.name.toLower(), entry});
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<Entry> out;
    out.reserve(keyed.size());
    for (auto &item : keyed)
        out.append(std::move(item.second));
    return out;
}

} // namespace

FolderPickerPage::FolderPickerPage(QObject *parent) : QObject(parent) {}

void FolderPickerPage::setTitle(const QString &title) {
    if (title == m_title) return;
    m_title = title;
    emit titleChanged();
}

void FolderPickerPage::setStartPath(const QString &path) {
    if (path == m_startPath) return;
    m_startPath = path;
    emit startPathChanged();
    // Until the first load the start path also becomes the current path, so pathLine shows it at
    // once.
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

QString FolderPickerPage::bodyState() const {
    // Loading outranks an error, so a retry hides the old error while it runs.
    if (m_loading) return QStringLiteral("loading");
    if (m_hasError) return QStringLiteral("error");
    return QStringLiteral("list");
}

QString FolderPickerPage::pathLine() const {
    if (m_path == QLatin1String("/")) return QStringLiteral("Мой диск");
    return QStringLiteral("Мой диск") + m_path;
}

QString FolderPickerPage::upTitle() const {
    return folderTitle(parentOf(m_path));
}

QCoro::Task<> FolderPickerPage::load(QString target) {
    AppSession *session = AppSession::instance();
    std::shared_ptr<ApiClient> api = session ? session->api() : nullptr;
    // Without an API nothing changes, including m_started.
    if (!api) co_return;
    QPointer<FolderPickerPage> self(this);
    m_started = true;
    // Every load bumps the generation, so an answer to an older request is dropped.
    const quint64 generation = ++m_generation;
    // Path and flags change before the await, so the view shows the target as loading right away.
    m_path = target;
    m_loading = true;
    m_hasError = false;
    m_error.clear();
    emit changed();

    // Exclusions are copied up front, so changes made during the request do not affect this
    // listing.
    const QStringList excluded = m_excluded;
    std::optional<QList<Entry>> folders;
    QString failure;
    try {
        const QList<Entry> entries = co_await api->list(target);
        folders = offered(entries, excluded);
    } catch (const ApiException &e) {
        failure = e.message();
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!self || generation != m_generation) co_return;
    if (folders) {
        m_folders.reset(std::move(*folders));
    } else {
        m_error = failure;
        m_hasError = true;
    }
    // Only the newest load clears the loading flag.
    m_loading = false;
    emit changed();
}

QCoro::Task<> FolderPickerPage::newFolder() {
    QPointer<FolderPickerPage> self(this);
    try {
        Interaction *ui = Interaction::current();
        if (!ui) co_return;
        const std::optional<QString> name =
            co_await ui->prompt(QStringLiteral("Новая папка"), QStringLiteral("Название"),
                                QStringLiteral("Новая папка"), QStringLiteral("Создать"));
        // A cancelled prompt, or a page that is gone, stops before anything is created.
        if (!name || !self) co_return;
        AppSession *session = AppSession::instance();
        std::shared_ptr<ApiClient> api = session ? session->api() : nullptr;
        if (!api) co_return;
        const QString target = joinPath(m_path, *name);
        const Entry created = co_await api->mkdir(target);
        if (!self) co_return;
        // Opens the path the server reports for the new folder, and the locally joined path when
        // that is empty.
        load(created.path.isEmpty() ? target : created.path);
    } catch (const std::exception &e) {
        showError(e);
    }
}

void FolderPickerPage::start() {
    load(m_startPath);
}

void FolderPickerPage::open(const QString &target) {
    load(target);
}

void FolderPickerPage::retry() {
    load(m_path);
}

// Goes up only when showUp() allows it, and then loads the parent.
void FolderPickerPage::goUp() {
    if (showUp()) load(parentOf(m_path));
}

void FolderPickerPage::createFolder() {
    newFolder();
}

void FolderPickerPage::close() {
    Navigator::instance()->pop();
}
