/*
 * Turns the upload queue's signals into one notice per burst of uploads and one per ended
 * download. Tasks seen queued or running are collected in m_burst. When the active count falls to
 * zero after being busy, those tasks are counted by state and a single notice is built. Any notice
 * is dropped while the attended callback says the user is looking.
 */
#include "transfernotifier.h"

#include "formatting.h"

namespace {

// A QPointer, so current() gives null once the installed notifier is destroyed.
QPointer<TransferNotifier> g_current;

QString files(int n) {
    return QString::number(n) + QLatin1Char(' ') +
           plural(n, QStringLiteral("файл"), QStringLiteral("файла"), QStringLiteral("файлов"));
}

} // namespace

TransferNotice uploadsEndedNotice(int uploaded, int failed, const QString &name) {
    if (failed == 0) {
        // One uploaded file with no failures and a name shows the name, e.g. (1, 0, "a.txt") gives
        // a.txt. (3, 0, …) or an empty name gives the counted form.
        const QString what = uploaded == 1 && !name.isEmpty() ? name : files(uploaded);
        return {QStringLiteral("Загрузка завершена"), QStringLiteral("Загружено: ") + what};
    }
    if (uploaded == 0)
        return {QStringLiteral("Загрузка не удалась"),
                QStringLiteral("Не удалось загрузить: ") + files(failed)};
    return {QStringLiteral("Загрузка завершена с ошибками"),
            QStringLiteral("Загружено: ") + files(uploaded) +
                QStringLiteral(". Не удалось загрузить: ") + files(failed)};
}

TransferNotice downloadEndedNotice(const QString &name, bool ok) {
    if (ok)
        return {QStringLiteral("Скачивание завершено"), QStringLiteral("Файл сохранён: ") + name};
    return {QStringLiteral("Скачивание не удалось"), QStringLiteral("Не удалось скачать: ") + name};
}

TransferNotifier::TransferNotifier(UploadManager *uploads, QObject *parent)
    : QObject(parent), m_uploads(uploads) {
    if (!uploads) return;
    connect(uploads, &UploadManager::tasksAdded, this, [this](int count) {
        const QList<UploadTaskPtr> &tasks = m_uploads->tasks();
        // tasksAdded gives how many tasks were appended at the end, so only that many last tasks
        // are looked at. The max keeps the start at 0 when count exceeds the list.
        for (qsizetype i = std::max<qsizetype>(0, tasks.size() - count); i < tasks.size(); ++i)
            joined(tasks.at(i));
    });
    connect(uploads, &UploadManager::taskChanged, this, &TransferNotifier::joined);
    connect(uploads, &UploadManager::changed, this, &TransferNotifier::countsChanged);
    connect(uploads, &UploadManager::tasksRemoved, this, &TransferNotifier::tasksGone);
    // A queue already busy when the notifier is made counts as a burst under way.
    m_busy = uploads->activeCount() > 0;
}

TransferNotifier *TransferNotifier::current() {
    return g_current;
}

void TransferNotifier::setCurrent(TransferNotifier *notifier) {
    g_current = notifier;
}

void TransferNotifier::downloadEnded(const QString &name, bool ok) {
    tell(downloadEndedNotice(name, ok));
}

void TransferNotifier::tell(const TransferNotice &told) {
    if (m_attended && m_attended()) return;
    emit notice(told.title, told.body);
}

// Only tasks that become queued or running join: a finished task told again (a late progress
// notification) belongs to the burst it ran in.
void TransferNotifier::joined(const UploadTaskPtr &task) {
    if (!task) return;
    if (task->state == UploadState::queued || task->state == UploadState::running)
        m_burst.insert(task->id, task);
}

void TransferNotifier::countsChanged() {
    if (!m_uploads) return;
    if (m_uploads->activeCount() > 0) {
        m_busy = true;
        return;
    }
    // Idle with no busy period before it, as after a plain change: nothing to tell.
    if (!m_busy) return;
    m_busy = false;
    int uploaded = 0;
    int failed = 0;
    QString name;
    for (const UploadTaskPtr &task : std::as_const(m_burst)) {
        if (task->state == UploadState::done) {
            ++uploaded;
            // name ends as the last done task met in hash order; it is shown only when exactly one
            // was uploaded.
            name = task->name;
        } else if (task->state == UploadState::error) {
            ++failed;
        }
    }
    m_burst.clear();
    // A burst whose tasks were all cancelled counts neither uploaded nor failed, so no notice is
    // given.
    if (uploaded + failed > 0) tell(uploadsEndedNotice(uploaded, failed, name));
}

void TransferNotifier::tasksGone() {
    // Only a reset takes active tasks away: the burst ends without a word.
    if (!m_uploads || m_uploads->activeCount() > 0) return;
    m_busy = false;
    m_burst.clear();
}
