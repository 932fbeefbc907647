#pragma once

#include "call.h"

#include <functional>
#include <regex>
#include <string>
#include <vector>

namespace devserver {

// Maps method + URL path to a handler; ids in the path come back as captures.
class Router {
public:
    enum class Access { Public, User, Admin };
    using Handler = std::function<void(Call &)>;

    struct Route {
        std::string method;
        std::regex pattern;
        Access access = Access::User;
        Handler handler;
        bool locked = true; // runs holding the state lock
    };

    void add(const std::string &method, const std::string &pattern, Access access, Handler handler,
             bool locked = true);
    // The matching route and its captures; nullptr when none matches.
    const Route *match(const std::string &method, const std::string &path,
                       QStringList &captures) const;
    bool knowsPath(const std::string &path) const;

private:
    std::vector<Route> m_routes;
};

} // namespace devserver
