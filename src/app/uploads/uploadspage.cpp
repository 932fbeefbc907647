#include "uploads/uploadspage.h"

#include "navigator.h"
#include "uploadmanager.h"

UploadsPage::UploadsPage(QObject *parent) : QObject(parent), m_rows(UploadManager::instance()) {
    const auto changed = [this] { m_throttle.changed(); };
    connect(UploadManager::instance(), &UploadManager::changed, this, changed);
    connect(&m_rows, &QAbstractItemModel::rowsInserted, this, changed);
    connect(&m_rows, &QAbstractItemModel::rowsRemoved, this, changed);
    connect(&m_rows, &QAbstractItemModel::modelReset, this, changed);
}

QString UploadsPage::title() const {
    const int active = UploadManager::instance()->activeCount();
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
