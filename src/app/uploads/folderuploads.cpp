#include "uploads/folderuploads.h"

#include "apiclient.h"
#include "appsession.h"
#include "async.h"
#include "formatting.h"
#include "interaction.h"
#include "localtree.h"
#include "messenger.h"
#include "offthread.h"
#include "paths.h"
#include "uploadmanager.h"

#include <QCoro/QCoroTimer>
#include <QHash>

#include <chrono>
#include <optional>

using namespace std::chrono_literals;

namespace FolderUploads {

namespace {

// Files handed to the queue per turn of the event loop: the rows of a large tree appear
// without holding up the window.
constexpr qsizetype kSlice = 1000;

QString someNames(const QStringList &names) {
    if (names.size() <= 3) return names.join(QStringLiteral(", "));
    return names.mid(0, 3).join(QStringLiteral(", ")) +
           QStringLiteral(" и ещё %1").arg(names.size() - 3);
}

QString numbered(const QString &name, int n) {
    return QStringLiteral("%1 (%2)").arg(name).arg(n);
}

// Makes the folder, or takes the folder already there under that name. A file that holds the
// name leaves it to the file, as an upload does: the folder is numbered. The path made.
QCoro::Task<QString> makeFolder(std::shared_ptr<ApiClient> api, QString path) {
    const QString parent = parentOf(path);
    const QString name = baseName(path);
    for (int n = 0; n < 1000; ++n) {
        const QString candidate = n == 0 ? path : joinPath(parent, numbered(name, n));
        bool taken = false;
        try {
            co_await api->mkdir(candidate);
        } catch (const ApiException &e) {
            if (e.status() != 409) throw;
            taken = true;
        }
        if (!taken) co_return candidate;
        const QList<Entry> entries = co_await api->list(parent);
        const QString candidateName = baseName(candidate);
        for (const Entry &entry : entries)
            if (entry.dir && entry.name == candidateName) co_return candidate;
    }
    throw ApiException(409, QStringLiteral("exists"), QStringLiteral("Все имена заняты"));
}

} // namespace

QCoro::Task<int> pickAndUpload(QString target) {
    Interaction *ui = Interaction::current();
    if (!ui) co_return 0;
    const QString folder = co_await ui->pickFolder();
    if (folder.isEmpty()) co_return 0;
    // Named: GCC 12 destroys the temporaries of a co_await expression twice.
    QCoro::Task<int> uploading = uploadFolders({folder}, target);
    co_return co_await std::move(uploading);
}

QCoro::Task<int> uploadFolders(QStringList localDirs, QString target) {
    if (localDirs.isEmpty() || !AppSession::currentApi()) co_return 0;
    auto scan = [dirs = std::move(localDirs), target] { return scanLocalTree(dirs, target); };
    QCoro::Task<LocalTree> scanning = offThread(true, std::move(scan));
    LocalTree tree = co_await std::move(scanning);
    const std::shared_ptr<ApiClient> api = AppSession::currentApi();
    if (!api) co_return 0;
    if (tree.folders.isEmpty()) {
        showError(QStringLiteral("Пропущены: %1 — это не папки или к ним нет доступа")
                      .arg(someNames(tree.skipped)));
        co_return 0;
    }

    // Parents come first, so a folder whose name a file held moves its whole subtree.
    QHash<QString, QString> moved; // as planned → as made
    int tops = 0;
    std::optional<QString> failure;
    for (const QString &planned : std::as_const(tree.folders)) {
        const QString parent = parentOf(planned);
        const QString path =
            moved.contains(parent) ? joinPath(moved.value(parent), baseName(planned)) : planned;
        try {
            QCoro::Task<QString> making = makeFolder(api, path);
            const QString made = co_await std::move(making);
            if (made != planned) moved.insert(planned, made);
            if (parent == target) ++tops;
            UploadManager::instance()->announceFolder(made);
        } catch (const std::exception &e) {
            failure = QStringLiteral("Папка «%1» не создана: %2").arg(baseName(path), errorText(e));
        }
        if (failure) break;
    }
    if (failure) {
        showError(*failure);
        co_return 0;
    }
    if (!moved.isEmpty()) {
        for (UploadSource &file : tree.files) {
            const auto it = moved.constFind(file.remoteDir);
            if (it != moved.constEnd()) file.remoteDir = *it;
        }
    }

    const int queued = int(tree.files.size());
    for (qsizetype from = 0; from < tree.files.size(); from += kSlice) {
        if (from > 0) co_await QCoro::sleepFor(0ms);
        // A sign-out meanwhile emptied the queue; nothing of this tree goes on.
        if (AppSession::currentApi() != api) co_return 0;
        UploadManager::instance()->enqueue(tree.files.mid(from, kSlice));
    }

    const QString text = QStringLiteral("Загрузка: %1 %2, %3 %4 → %5")
                             .arg(tops)
                             .arg(plural(tops, QStringLiteral("папка"), QStringLiteral("папки"),
                                         QStringLiteral("папок")))
                             .arg(queued)
                             .arg(plural(queued, QStringLiteral("файл"), QStringLiteral("файла"),
                                         QStringLiteral("файлов")),
                                  folderTitle(target));
    if (tree.skipped.isEmpty())
        showSnack(text);
    else
        showError(text + QStringLiteral(". Пропущены: ") + someNames(tree.skipped));
    co_return queued;
}

} // namespace FolderUploads
