#pragma once

#include "entry.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

// Actions that change the drive or start work on it. Each asks what it needs through
// Interaction::current(), calls the server through AppSession's client, reports through the
// message bar and answers whether the drive changed; none reloads anything itself.
namespace FileActions {

enum class Mode { Move, Copy };

// Moves entries to the trash after a confirmation.
QCoro::Task<bool> deleteEntries(QList<Entry> entries);
// Asks for a target folder with the folder picker, then moves or copies entries there.
QCoro::Task<bool> moveOrCopy(QList<Entry> entries, QString sourceFolder, Mode mode);
// Asks for a new name; the same name sends nothing.
QCoro::Task<bool> renameEntry(Entry entry);
// Asks for a name and creates the folder inside parent.
QCoro::Task<bool> createFolder(QString parent);
// The system's file dialog, then enqueueFiles. The number of files queued.
QCoro::Task<int> pickAndUpload(QString target);
// Queues local files for upload into target in the given order and shows
// "Загрузка: N файл(а/ов) → <folder>" when any was queued. Shared by the file dialog and
// files dropped on a folder page. The number queued (folders and missing files are skipped).
// A long list is looked at on disk away from the GUI thread (UploadManager::enqueueFiles).
QCoro::Task<int> enqueueFiles(QStringList localPaths, QString target);
// Opens the share dialog unless the server has public links switched off.
QCoro::Task<> showShareDialog(Entry entry);

// The delete confirmation's question for these entries.
QString deleteQuestion(const QList<Entry> &entries);

} // namespace FileActions
