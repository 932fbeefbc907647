#pragma once

#include "router.h"

namespace devserver {

class ServerContext;

// Server information, sign-in and pairing, the own profile and device sessions.
class AccountRoutes {
public:
    explicit AccountRoutes(ServerContext &context) : m_ctx(context) {}
    void install(Router &router);

private:
    void info(Call &call);
    void login(Call &call);
    void pair(Call &call);
    void logout(Call &call);
    void me(Call &call);
    void updateMe(Call &call);
    void changePassword(Call &call);
    void sessions(Call &call);
    void revokeSession(Call &call);

    ServerContext &m_ctx;
};

} // namespace devserver
