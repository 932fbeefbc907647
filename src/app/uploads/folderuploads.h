#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

// Whole local folders uploaded into a server folder: the tree is made on the server first (a
// folder of the same name is reused, empty folders are kept), then the files are queued in
// tree order. Links are not followed. Reports on the message bar like a file upload.
namespace FolderUploads {

// The system's folder dialog, then uploadFolders. The number of files queued.
QCoro::Task<int> pickAndUpload(QString target);
// The number of files queued; 0 also when the tree could not be made (the error is shown).
QCoro::Task<int> uploadFolders(QStringList localDirs, QString target);

} // namespace FolderUploads
