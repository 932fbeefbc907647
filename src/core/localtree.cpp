/*
 * Turns the chosen local folders into the server folders and upload files of a LocalTree.
 * scanLocalTree checks each chosen folder, then walk recurses depth-first, adding a folder's
 * server path before anything under it. Links, unreadable entries and folders that cannot be
 * listed are recorded in skipped by name.
 */
#include "localtree.h"

#include "paths.h"

#include <QDir>
#include <QFileInfo>

namespace {

bool isLink(const QFileInfo &info) {
    // Junctions are Windows' folder links; a loop through one would never end either.
    return info.isSymLink() || info.isJunction();
}

void walk(const QString &localDir, const QString &remoteDir, LocalTree &out) {
    out.folders.append(remoteDir);
    const QDir dir(localDir);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                          QDir::Name);
    QFileInfoList subfolders;
    for (const QFileInfo &info : entries) {
        if (isLink(info)) {
            out.skipped.append(info.fileName());
        } else if (info.isDir()) {
            // A folder can only be listed and entered with both read and execute permission.
            if (info.isReadable() && info.isExecutable())
                subfolders.append(info);
            else
                out.skipped.append(info.fileName());
        } else if (info.isFile() && info.isReadable()) {
            UploadSource file{info.filePath(), info.fileName(), info.size(), info.lastModified(),
                              remoteDir};
            out.files.append(std::move(file));
        } else {
            out.skipped.append(info.fileName());
        }
    }
    // Subfolders are walked only after all of this folder's files, which gives the file order
    // LocalTree describes; entries arrive sorted by name.
    for (const QFileInfo &sub : std::as_const(subfolders))
        walk(sub.filePath(), joinPath(remoteDir, sub.fileName()), out);
}

} // namespace

LocalTree scanLocalTree(const QStringList &localDirs, const QString &target) {
    LocalTree out;
    for (const QString &path : localDirs) {
        const QFileInfo info(path);
        const QString name = info.fileName();
        // A path with no file name, such as "/", is skipped and recorded under its full text.
        if (isLink(info) || !info.isDir() || !info.isReadable() || !info.isExecutable() ||
            name.isEmpty()) {
            out.skipped.append(name.isEmpty() ? path : name);
            continue;
        }
        walk(info.absoluteFilePath(), joinPath(target, name), out);
    }
    return out;
}
