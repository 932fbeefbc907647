#pragma once

#include "router.h"
#include "thumbnailer.h"

#include <optional>

namespace devserver {

class ServerContext;

// Browsing and changing a drive, streamed downloads and thumbnails.
class FileRoutes {
public:
    explicit FileRoutes(ServerContext &context);
    void install(Router &router);

    // The normalized server path of a client text; answers 400 itself and gives nothing.
    static std::optional<QString> serverPath(Call &call, const QString &text);
    // Streams a file from disk as the answer body; false when it cannot be opened.
    static bool stream(Call &call, const QString &diskPath);

private:
    void list(Call &call);
    void search(Call &call);
    void recent(Call &call);
    void photos(Call &call);
    void mkdir(Call &call);
    void rename(Call &call);
    void transfer(Call &call, bool copy);
    void remove(Call &call);
    void download(Call &call);
    void thumb(Call &call);
    void repathShares(const QString &username, const QString &from, const QString &to);

    ServerContext &m_ctx;
    Thumbnailer m_thumbnailer;
};

} // namespace devserver
