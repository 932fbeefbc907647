/*
 * Each action runs the same path: take Interaction::current(), ask the user, then look up
 * AppSession::currentApi() only after the answer, call the server, report through the message bar
 * and answer whether the drive changed. Because the client is looked up after the dialog, the call
 * uses whichever session is current when the answer arrives. A missing interaction, a cancelled
 * dialog or a missing client returns false with no message. A server error shows an error message
 * and also returns false. Uploads go through UploadManager instead and answer a count.
 */
#include "entries/fileactions.h"

#include "appsession.h"
#include "entries/folderpickerpage.h"
#include "entries/sharedialog.h"
#include "formatting.h"
#include "interaction.h"
#include "messenger.h"
#include "paths.h"
#include "uploadmanager.h"

#include <exception>
#include <memory>
#include <optional>

namespace FileActions {

namespace {

QStringList pathsOf(const QList<Entry> &entries) {
    QStringList paths;
    paths.reserve(entries.size());
    for (const Entry &e : entries)
        paths.append(e.path);
    return paths;
}

void snack(const QString &text) {
    showSnack(text);
}

void errorSnack(const QString &text) {
    showError(text);
}

// Brings the storage figures up to date; its failures do not concern the action.
void refreshSession() {
    if (AppSession *session = AppSession::instance()) session->startRefresh();
}

// Names for a message: the first three, then how many more.
QString someNames(const QStringList &names) {
    // Example: five names give the first three joined by commas, then the remainder 2.
    if (names.size() <= 3) return names.join(QStringLiteral(", "));
    return names.mid(0, 3).join(QStringLiteral(", ")) +
           QStringLiteral(" и ещё %1").arg(names.size() - 3);
}

} // namespace

// Example: one entry named report.pdf gives its name in guillemets; three entries give 3 and the
// noun form plural picks for 3.
QString deleteQuestion(const QList<Entry> &entries) {
    const qsizetype n = entries.size();
    const QString subject = n == 1
                                ? QStringLiteral("«") + entries.first().name + QStringLiteral("»")
                                : QString::number(n) + u' ' +
                                      plural(n, QStringLiteral("объект"), QStringLiteral("объекта"),
                                             QStringLiteral("объектов"));
    return subject + QStringLiteral(" попадёт в корзину. Оттуда его можно восстановить.");
}

QCoro::Task<bool> deleteEntries(QList<Entry> entries) {
    Interaction *ui = Interaction::current();
    if (entries.isEmpty() || !ui) co_return false;
    const QString title = QStringLiteral("Удалить в корзину?");
    const QString question = deleteQuestion(entries);
    const QString confirmLabel = QStringLiteral("Удалить");
    // The confirmation comes before the client lookup, so a cancel never touches the session.
    const bool yes = co_await ui->confirm(title, question, confirmLabel, true);
    const std::shared_ptr<ApiClient> api = AppSession::currentApi();
    if (!yes || !api) co_return false;

    const QStringList paths = pathsOf(entries);
    std::optional<BatchResult> result;
    try {
        // A single batch call carries every path. An exception leaves result empty, and the action
        // then answers false without refreshing the session.
        result = co_await api->remove(paths);
    } catch (const std::exception &e) {
        showError(e);
    }
    if (!result) co_return false;
    // Whether anything changed is left to report; the message names the trash alone when exactly
    // one item was done, else it gives the done count.
    const bool changed =
        report(*result, result->done == 1 ? QStringLiteral("Перемещено в корзину")
                                          : QStringLiteral("В корзину: %1").arg(result->done));
    // The refresh runs whenever a result arrived, even if report found no change.
    refreshSession();
    co_return changed;
}

QCoro::Task<bool> moveOrCopy(QList<Entry> entries, QString sourceFolder, Mode mode) {
    Interaction *ui = Interaction::current();
    if (entries.isEmpty() || !ui) co_return false;
    const bool move = mode == Mode::Move;
    const QString title = move ? QStringLiteral("Переместить в…") : QStringLiteral("Копировать в…");
    // A folder is never offered as a target for itself.
    QStringList excluded;
    for (const Entry &e : std::as_const(entries))
        if (e.dir) excluded.append(e.path);
    const std::optional<QString> target =
        co_await FolderPickerPage::pickFolder(title, sourceFolder, excluded);
    const std::shared_ptr<ApiClient> api = AppSession::currentApi();
    if (!target || !api) co_return false;

    const QStringList paths = pathsOf(entries);
    std::optional<BatchResult> result;
    try {
        // Both branches give a task of the same type, so one co_await covers move and copy.
        QCoro::Task<BatchResult> call =
            move ? api->move(paths, *target) : api->copy(paths, *target);
        result = co_await std::move(call);
    } catch (const std::exception &e) {
        showError(e);
    }
    if (!result) co_return false;
    const QString verb = move ? QStringLiteral("Перемещено") : QStringLiteral("Скопировано");
    const bool changed =
        report(*result,
               QStringLiteral("%1: %2 → %3").arg(verb).arg(result->done).arg(folderTitle(*target)));
    // Only a copy starts the session refresh.
    if (!move) refreshSession();
    co_return changed;
}

QCoro::Task<bool> renameEntry(Entry entry) {
    Interaction *ui = Interaction::current();
    if (!ui) co_return false;
    const QString title = QStringLiteral("Переименовать");
    const QString label = QStringLiteral("Новое имя");
    // A file is offered with its extension unselected; a folder's whole name is selected.
    const QString initial = entry.name;
    const std::optional<QString> name =
        co_await ui->prompt(title, label, initial, title, !entry.dir);
    const std::shared_ptr<ApiClient> api = AppSession::currentApi();
    // The comparison is exact, so a change of letter case alone still sends a rename.
    if (!name || *name == entry.name || !api) co_return false;
    try {
        co_await api->rename(entry.path, *name);
    } catch (const std::exception &e) {
        showError(e);
        co_return false;
    }
    // Success shows no message, unlike createFolder.
    co_return true;
}

QCoro::Task<bool> createFolder(QString parent) {
    Interaction *ui = Interaction::current();
    if (!ui) co_return false;
    const QString title = QStringLiteral("Новая папка");
    const QString label = QStringLiteral("Название папки");
    const QString ok = QStringLiteral("Создать");
    // The dialog title doubles as the suggested name.
    const std::optional<QString> name = co_await ui->prompt(title, label, title, ok, false);
    const std::shared_ptr<ApiClient> api = AppSession::currentApi();
    if (!name || !api) co_return false;
    try {
        // joinPath builds the child path from the name exactly as typed.
        co_await api->mkdir(joinPath(parent, *name));
    } catch (const std::exception &e) {
        showError(e);
        co_return false;
    }
    snack(QStringLiteral("Папка «%1» создана").arg(*name));
    co_return true;
}

QCoro::Task<int> pickAndUpload(QString target) {
    Interaction *ui = Interaction::current();
    // Without an interaction no dialog opens and the count is zero.
    if (!ui) co_return 0;
    // Failures of the dialog belong to the caller.
    const QStringList files = co_await ui->pickFiles();
    // Named: GCC 12 destroys the temporaries of a co_await expression twice.
    QCoro::Task<int> queueing = enqueueFiles(files, target);
    co_return co_await std::move(queueing);
}

QCoro::Task<int> enqueueFiles(QStringList localPaths, QString target) {
    // Named: GCC 12 destroys the temporaries of a co_await expression twice.
    QCoro::Task<EnqueuedFiles> queueing =
        UploadManager::instance()->enqueueFiles(std::move(localPaths), target);
    const EnqueuedFiles done = co_await std::move(queueing);
    const QStringList &skipped = done.skipped;
    const int queued = done.queued;
    // Built before the branch because two of the three outcomes use it.
    const QString queuedText = QStringLiteral("Загрузка: %1 %2 → %3")
                                   .arg(queued)
                                   .arg(plural(queued, QStringLiteral("файл"),
                                               QStringLiteral("файла"), QStringLiteral("файлов")),
                                        folderTitle(target));
    // Folders and files that cannot be read are not queued; the user hears which.
    if (skipped.isEmpty()) {
        // Nothing skipped and nothing queued shows no message at all.
        if (queued > 0) snack(queuedText);
    } else if (queued > 0) {
        // Mixed outcome: the success text goes out as an error so the skipped names get noticed.
        errorSnack(queuedText + QStringLiteral(". Пропущены: ") + someNames(skipped));
    } else {
        // Example: dropping only two folders gives queued 0 and this message naming both.
        errorSnack(QStringLiteral("Пропущены: %1 — это не файлы или к ним нет доступа")
                       .arg(someNames(skipped)));
    }
    // Callers get the count even when it is zero.
    co_return queued;
}

QCoro::Task<> showShareDialog(Entry entry) {
    const AppSession *session = AppSession::instance();
    // Only a loaded session info with sharing off blocks the dialog; with no session or no info
    // yet the dialog opens.
    if (session && session->info() && !session->info()->sharing) {
        errorSnack(QStringLiteral("Публичные ссылки отключены администратором"));
        co_return;
    }
    co_await ShareDialog::showFor(entry);
}

} // namespace FileActions
