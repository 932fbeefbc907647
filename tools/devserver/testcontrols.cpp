/*
 * Keeps a log of recorded requests and a list of injected faults, both behind one mutex. record
 * caps the log by entry count and then by total body size, and take hands out the first matching
 * fault and counts down its uses.
 */
#include "testcontrols.h"

namespace devserver {

namespace {
// Long upload runs would otherwise keep every chunk: forget the oldest bodies first.
constexpr qint64 maxBodyBytes = 256LL << 20;
// Past this many entries the oldest request is dropped whole, body included.
constexpr qsizetype maxRequests = 20000;
} // namespace

QByteArray RecordedRequest::header(const QByteArray &lowerName) const {
    for (const auto &[name, value] : headers)
        if (name == lowerName) return value;
    return {};
}

QString RecordedRequest::queryValue(const QString &key) const {
    for (const auto &[k, v] : query)
        if (k == key) return v;
    return {};
}

void TestControls::record(RecordedRequest request) {
    std::lock_guard lock(m_mutex);
    m_bodyBytes += request.body.size();
    m_requests.append(std::move(request));
    if (m_requests.size() > maxRequests) {
        m_bodyBytes -= m_requests.first().body.size();
        m_requests.removeFirst();
    }
    // Bodies are cleared oldest first until the total fits again, but the newest request always
    // keeps its body. Example: three 200 MiB bodies total 600 MiB, clearing the first leaves 400,
    // the second 200, and the loop stops.
    for (qsizetype i = 0; m_bodyBytes > maxBodyBytes && i < m_requests.size() - 1; ++i) {
        m_bodyBytes -= m_requests[i].body.size();
        m_requests[i].body.clear();
    }
}

QList<RecordedRequest> TestControls::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void TestControls::clearRequests() {
    std::lock_guard lock(m_mutex);
    m_requests.clear();
    m_bodyBytes = 0;
}

void TestControls::addFault(const Fault &fault) {
    std::lock_guard lock(m_mutex);
    // A fault with zero uses would never fire, so it is not stored.
    if (fault.times != 0) m_faults.append(fault);
}

void TestControls::clearFaults() {
    std::lock_guard lock(m_mutex);
    m_faults.clear();
}

std::optional<Fault> TestControls::take(const QByteArray &method, const QString &path) {
    std::lock_guard lock(m_mutex);
    for (qsizetype i = 0; i < m_faults.size(); ++i) {
        Fault &f = m_faults[i];
        if ((!f.method.isEmpty() && f.method != method) || !path.startsWith(f.pathPrefix)) continue;
        const Fault hit = f;
        // Only positive counts are used up; a fault with times 1 goes on this hit, and a negative
        // count stays until clearFaults.
        if (f.times > 0 && --f.times == 0) m_faults.removeAt(i);
        return hit;
    }
    return std::nullopt;
}

} // namespace devserver
