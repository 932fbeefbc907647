/*
 * Keeps routes in the order they were added and looks them up by method and a regex match against
 * the whole path. The first added route that matches wins, and its capture groups become the
 * handler's arguments.
 */
#include "router.h"

namespace devserver {

void Router::add(const std::string &method, const std::string &pattern, Access access,
                 Handler handler, bool locked) {
    m_routes.push_back({method, std::regex(pattern), access, std::move(handler), locked});
}

const Router::Route *Router::match(const std::string &method, const std::string &path,
                                   QStringList &captures) const {
    // HEAD is answered by the GET route for the same path.
    const std::string effective = method == "HEAD" ? std::string("GET") : method;
    for (const Route &route : m_routes) {
        std::smatch m;
        if (route.method != effective || !std::regex_match(path, m, route.pattern)) continue;
        captures.clear();
        // Group 0, the whole path, is skipped; captures is left untouched when no route matches.
        for (size_t i = 1; i < m.size(); ++i)
            captures.append(QString::fromStdString(m[i].str()));
        return &route;
    }
    return nullptr;
}

// Ignores the method: returns true when any route's pattern fits the path.
bool Router::knowsPath(const std::string &path) const {
    for (const Route &route : m_routes)
        if (std::regex_match(path, route.pattern)) return true;
    return false;
}

} // namespace devserver
