/*
 * Passes the folder page's and the viewer's openers to the entry operations.
 */
#include "shell/screenopeners.h"

#include "drive/folderpage.h"
#include "entries/entryactions.h"
#include "viewer/viewerpage.h"

void installScreenOpeners() {
    EntryActions::setOpeners({&FolderPage::openFolder, &ViewerPage::openViewer});
}
