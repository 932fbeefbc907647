#pragma once

#include "entry.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

// Bringing server files onto the local disk and handing them to the system.
namespace Downloads {

// The user's downloads folder, else documents (created when missing).
QString downloadsDir();
// name as one safe file name: characters Windows forbids become "_"; an empty name, ".",
// "..", trailing dots or blanks and reserved device names (CON, PRN, AUX, NUL, COM and LPT
// followed by 0-9, ¹, ² or ³; any case, with any extension) are changed so the result is an
// ordinary name on every system.
QString safeFileName(const QString &name);
// A path inside folder naming no existing file: name, else "stem (n).ext" for n up to 999,
// else "<ms since epoch>_name". Native separators. Never outside folder.
QString uniqueFilePath(const QString &folder, const QString &name);

// Downloads entry into the downloads folder through the modal download dialog
// (Interaction::downloadDialog). The local path, or nothing when it did not complete or
// context (the calling screen) is gone.
QCoro::Task<std::optional<QString>> downloadEntry(QPointer<QObject> context, Entry entry);
// downloadEntry, then a bar "Сохранено: <name>" with "Показать" that reveals the file.
QCoro::Task<> saveEntry(QPointer<QObject> context, Entry entry);
// downloadEntry, then opens the file with its default application.
QCoro::Task<> openExternally(QPointer<QObject> context, Entry entry);

} // namespace Downloads
