#include "uploads/uploadsbutton.h"

#include "navigator.h"
#include "uploadmanager.h"

UploadsButton::UploadsButton(QObject *parent) : QObject(parent) {
    connect(UploadManager::instance(), &UploadManager::changed, this, &UploadsButton::rebuild);
    rebuild();
}

void UploadsButton::rebuild() {
    const UploadManager *manager = UploadManager::instance();
    m_visible = !manager->tasks().isEmpty();
    m_busy = manager->activeCount() > 0;
    m_progress = manager->overallProgress();
    emit changed();
}

void UploadsButton::open() {
    Navigator::instance()->push(QStringLiteral("UploadsPageView"), {});
}
