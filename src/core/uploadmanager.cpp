#include "uploadmanager.h"

UploadManager *UploadManager::instance() {
    static UploadManager *const manager = new UploadManager;
    return manager;
}

void UploadManager::setClient(std::shared_ptr<ApiClient> client) {
    m_client = std::move(client);
    emit changed();
}

void UploadManager::reset() {
    m_client.reset();
    emit changed();
}
