/*
 * Derives the storage bar's fill and its warning from used and total bytes.
 */
#include "common/storageusage.h"

#include <algorithm>

double StorageUsage::fraction(double used, double total) {
    // A total under one byte, or NaN, gives 0.
    if (!(total >= 1)) return 0;
    return std::clamp(used / total, 0.0, 1.0);
}

bool StorageUsage::critical(double used, double total) {
    return fraction(used, total) > 0.9;
}
