#pragma once

#include "devserver.h"

#include <mutex>
#include <optional>

namespace devserver {

// The request log and the pending faults; guarded on their own so that recording never
// waits for a handler.
class TestControls {
public:
    void record(RecordedRequest request);
    QList<RecordedRequest> requests() const;
    void clearRequests();
    void addFault(const Fault &fault);
    void clearFaults();
    // The first fault matching the request, with one of its uses consumed.
    std::optional<Fault> take(const QByteArray &method, const QString &path);

private:
    mutable std::mutex m_mutex;
    QList<RecordedRequest> m_requests;
    QList<Fault> m_faults;
    qint64 m_bodyBytes = 0;
};

} // namespace devserver
