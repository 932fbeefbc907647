/*
 * Builds a User from a JSON object through the json.h readers, and counts an account as
 * administrator only when its role is exactly "admin".
 */
#include "user.h"

#include "json.h"

bool User::isAdmin() const {
    return role == QLatin1String("admin");
}

User User::fromJson(const QJsonObject &json) {
    User u;
    u.id = jsonStr(json.value(QLatin1String("id")));
    u.username = jsonStr(json.value(QLatin1String("username")));
    u.displayName = jsonStr(json.value(QLatin1String("displayName")));
    // An account whose display name is missing or empty shows its username instead.
    if (u.displayName.isEmpty()) u.displayName = u.username;
    u.role = jsonStr(json.value(QLatin1String("role")));
    u.quota = jsonInt(json.value(QLatin1String("quota")));
    u.used = jsonInt(json.value(QLatin1String("used")));
    u.disabled = jsonBool(json.value(QLatin1String("disabled")));
    return u;
}
