/*
 * Declares the administrator handlers. install registers each with the router, and all of them
 * read and change the server state through the one ServerContext reference they share.
 */
#pragma once

#include "router.h"

namespace devserver {

class ServerContext;

// Administration: statistics, accounts, settings, the activity log, every session.
class AdminRoutes {
public:
    explicit AdminRoutes(ServerContext &context) : m_ctx(context) {}
    void install(Router &router);

private:
    void stats(Call &call);
    void users(Call &call);
    void createUser(Call &call);
    void updateUser(Call &call);
    void deleteUser(Call &call);
    void settings(Call &call);
    void saveSettings(Call &call);
    void activity(Call &call);
    void sessions(Call &call);
    void revokeSession(Call &call);
    int adminCount() const;

    ServerContext &m_ctx;
};

} // namespace devserver
