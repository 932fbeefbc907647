/*
 * Backs the app-bar uploads action with the upload queue's singleton. Each getter reads the
 * queue's current figures, and every changed signal from the queue passes through the throttle
 * before the button's own changed() reaches QML.
 */
#include "uploads/uploadsbutton.h"

#include "async.h"
#include "uploadmanager.h"
#include "uploads/uploadspage.h"

UploadsButton::UploadsButton(QObject *parent) : QObject(parent) {
    connect(UploadManager::instance(), &UploadManager::changed, this,
            [this] { m_throttle.changed(); });
}

bool UploadsButton::visible() const {
    return UploadManager::instance()->taskCount() > 0;
}

bool UploadsButton::busy() const {
    return UploadManager::instance()->activeCount() > 0;
}

double UploadsButton::progress() const {
    return UploadManager::instance()->overallProgress();
}

void UploadsButton::open() {
    spawn(UploadsPage::openUploads());
}
