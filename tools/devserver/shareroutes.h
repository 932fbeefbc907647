#pragma once

#include "router.h"

namespace devserver {

class ServerContext;

// Public links: the owner's list, create, delete, and the public /s/ download.
class ShareRoutes {
public:
    explicit ShareRoutes(ServerContext &context) : m_ctx(context) {}
    void install(Router &router);

private:
    void list(Call &call);
    void create(Call &call);
    void remove(Call &call);
    void open(Call &call);

    ServerContext &m_ctx;
};

} // namespace devserver
