/*
 * Backs the uploads screen with the upload queue's singleton. The header getters read the queue
 * each time QML asks, the actions forward to it by task id, and the rows model follows the same
 * queue. Queue changes reach QML only through the throttle, so a burst of updates arrives as
 * spaced-out changed() signals.
 */
#include "uploads/uploadspage.h"

#include "interaction.h"
#include "navigator.h"
#include "uploadmanager.h"

// The rows are built from the same singleton the getters read, so the list and the header always
// describe one queue.
UploadsPage::UploadsPage(QObject *parent) : QObject(parent), m_rows(UploadManager::instance()) {
    // The queue tells changed() after every added or removed batch too, once the rows follow.
    connect(UploadManager::instance(), &UploadManager::changed, this,
            [this] { m_throttle.changed(); });
}

QCoro::Task<> UploadsPage::openUploads() {
    co_await Interaction::present(Interaction::Presentation::Screen,
                                  QStringLiteral("UploadsPageView"), {});
}

QString UploadsPage::title() const {
    const int active = UploadManager::instance()->activeCount();
    // The active count appears in the title only while something is active; with none, the plain
    // title shows.
    return active == 0 ? QStringLiteral("Загрузки") : QStringLiteral("Загрузка: %1").arg(active);
}

bool UploadsPage::showClear() const {
    return UploadManager::instance()->finishedCount() > 0;
}

bool UploadsPage::showBar() const {
    return UploadManager::instance()->activeCount() > 0;
}

double UploadsPage::progress() const {
    return UploadManager::instance()->overallProgress();
}

bool UploadsPage::showPause() const {
    return UploadManager::instance()->activeCount() > 0;
}

bool UploadsPage::paused() const {
    return UploadManager::instance()->paused();
}

void UploadsPage::togglePause() {
    UploadManager *queue = UploadManager::instance();
    // Pause and resume act on the whole queue, chosen by the queue's own paused state; the page
    // keeps no flag of its own.
    if (queue->paused())
        queue->resumeAll();
    else
        queue->pauseAll();
}

void UploadsPage::clear() {
    UploadManager::instance()->clearFinished();
}

void UploadsPage::cancel(quint64 taskId) {
    UploadManager::instance()->cancelId(taskId);
}

void UploadsPage::retry(quint64 taskId) {
    UploadManager::instance()->retryId(taskId);
}

void UploadsPage::back() {
    Navigator::instance()->pop();
}
