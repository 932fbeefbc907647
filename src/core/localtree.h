#pragma once

#include "uploadmanager.h"

#include <QList>
#include <QString>
#include <QStringList>

// Local folders as they are to be uploaded: the server folders to make and the files to queue.
struct LocalTree {
    // Server paths, each parent before its children; the chosen folders themselves included.
    QStringList folders;
    // In tree order (a folder's files, then its subfolders'), each with its remoteDir.
    QList<UploadSource> files;
    // Names of what could not be read or is a link (links are never followed: no loops and
    // nothing from outside the tree).
    QStringList skipped;
};

// Walks the local folders into target ("/Docs": /Docs/<folder name>/…). Pure and long for a
// large tree: meant for the worker thread. One stat per entry.
LocalTree scanLocalTree(const QStringList &localDirs, const QString &target);
