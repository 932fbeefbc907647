#pragma once

#include "entry.h"
#include "entrytable.h"

#include <QList>
#include <QString>


// The order a folder is shown in. Folders come first for every key; "date": newer first, an
// entry without a time counting as 1970-01-01 00:00 local time; "size": larger first; any
// other key: lower-cased names by character code (no locale). Equal keys keep their order.
QList<Entry> sortedEntries(const QList<Entry> &entries, const QString &key);

// The same order for a table: its indices in the order shown.
QList<quint32> sortedOrder(const EntryTable &table, const QString &key);
