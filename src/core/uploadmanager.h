#pragma once

#include "apiclient.h"

#include <QObject>

#include <memory>

// The process-wide upload queue. It sends with the session's client and is reset when the
// session ends.
class UploadManager : public QObject {
    Q_OBJECT
public:
    static UploadManager *instance();

    void setClient(std::shared_ptr<ApiClient> client);
    std::shared_ptr<ApiClient> client() const { return m_client; }
    // Cancels and forgets every task and drops the client.
    void reset();

signals:
    void changed();

private:
    using QObject::QObject;

    std::shared_ptr<ApiClient> m_client;
};
