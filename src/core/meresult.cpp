#include "meresult.h"

#include "json.h"

// Missing user or disk members become empty objects; the raw user object is kept as well.
MeResult MeResult::fromJson(const QJsonObject &answer) {
    MeResult r;
    r.userJson = jsonMap(answer.value(QLatin1String("user")));
    r.user = User::fromJson(r.userJson);
    r.disk = DiskInfo::fromJson(jsonMap(answer.value(QLatin1String("disk"))));
    return r;
}
