#pragma once

#include "router.h"

namespace devserver {

class ServerContext;

// The resumable upload protocol: create, append chunks at an offset, query, cancel.
class UploadRoutes {
public:
    explicit UploadRoutes(ServerContext &context) : m_ctx(context) {}
    void install(Router &router);

    // Answers 409 "offset_mismatch" with the held offset; false when the id is unknown.
    bool answerMismatch(Call &call, const QString &id);
    static bool isChunk(const std::string &method, const QString &path, QString *id = nullptr);

private:
    void create(Call &call);
    void chunk(Call &call);
    void offset(Call &call);
    void cancel(Call &call);
    // Moves the finished temp file into the drive; the answer's entry or nothing.
    std::optional<QJsonObject> finish(Call &call, const QString &id);

    ServerContext &m_ctx;
};

} // namespace devserver
