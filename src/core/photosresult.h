#pragma once

#include "entry.h"

#include <QJsonObject>
#include <QList>

// One page of the photo timeline.
struct PhotosResult {
    qint64 total = 0;
    QList<Entry> entries;

    static PhotosResult fromJson(const QJsonObject &answer);
};
