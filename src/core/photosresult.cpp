#include "photosresult.h"

#include "json.h"

// A missing total gives 0; the entries are read from the same answer by entriesOf.
PhotosResult PhotosResult::fromJson(const QJsonObject &answer) {
    PhotosResult r;
    r.total = jsonInt(answer.value(QLatin1String("total")));
    r.entries = entriesOf(answer);
    return r;
}
