#pragma once

#include <QString>

// "/"-separated server paths rooted at "/".

QString joinPath(const QString &dir, const QString &name);
QString parentOf(const QString &path);
QString baseName(const QString &path);
QString folderTitle(const QString &path);
// First grapheme cluster of the trimmed name, upper-cased; "?" for a blank name.
QString initialOf(const QString &name);
// This computer's name as sent at sign-in.
QString deviceName();
QString composeDeviceName(bool windows, const QString &computerName, const QString &hostName);
