/*
 * Missing members give an empty token and an empty user object; the raw user object is kept as
 * well.
 */
#include "loginresult.h"

#include "json.h"

LoginResult LoginResult::fromJson(const QJsonObject &answer) {
    LoginResult r;
    r.token = jsonStr(answer.value(QLatin1String("token")));
    r.userJson = jsonMap(answer.value(QLatin1String("user")));
    r.user = User::fromJson(r.userJson);
    return r;
}
