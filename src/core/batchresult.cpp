#include "batchresult.h"

#include "json.h"

BatchResult BatchResult::fromJson(const QJsonObject &json) {
    BatchResult b;
    // Only the count of successes matters, not what they were.
    b.done = jsonList(json.value(QLatin1String("done"))).size();
    const QJsonArray errors = jsonList(json.value(QLatin1String("errors")));
    for (const QJsonValue &item : errors) {
        const QString text = jsonStr(jsonMap(item).value(QLatin1String("error")));
        if (!text.isEmpty()) b.errors.append(text);
    }
    return b;
}
