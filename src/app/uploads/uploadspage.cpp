#include "uploads/uploadspage.h"

#include "navigator.h"
#include "uploadmanager.h"

#include <algorithm>

UploadsPage::UploadsPage(QObject *parent) : QObject(parent) {
    connect(UploadManager::instance(), &UploadManager::changed, this, &UploadsPage::rebuild);
    rebuild();
}

void UploadsPage::rebuild() {
    const UploadManager *manager = UploadManager::instance();
    const int active = manager->activeCount();
    m_title = active == 0 ? QStringLiteral("Загрузки") : QStringLiteral("Загрузка: %1").arg(active);
    m_showClear = std::any_of(
        manager->tasks().cbegin(), manager->tasks().cend(), [](const UploadTaskPtr &task) {
            return task->state == UploadState::done || task->state == UploadState::error ||
                   task->state == UploadState::canceled;
        });
    m_showBar = active > 0;
    m_progress = manager->overallProgress();
    m_rows.update(manager->tasks());
    emit changed();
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
