#pragma once

#include "router.h"

namespace devserver {

class ServerContext;

// The trash: list (dropping expired items first), restore, purge, empty.
class TrashRoutes {
public:
    explicit TrashRoutes(ServerContext &context) : m_ctx(context) {}
    void install(Router &router);

private:
    void list(Call &call);
    void restore(Call &call);
    void purge(Call &call);
    void empty(Call &call);

    ServerContext &m_ctx;
};

} // namespace devserver
