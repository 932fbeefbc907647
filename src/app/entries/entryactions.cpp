/*
 * Maps each act to a fixed text name, builds the menu that fits a selection and sends a chosen act
 * to Downloads, FileActions or the screen openers stored by setOpeners. menuItems feeds
 * menuVariant for QML, and a name coming back from QML goes through actFromName before run. The
 * openers live in a file-local global, so setOpeners must run before openEntry can open a folder
 * or media. Every coroutine answers whether the drive changed, and only the viewer, rename,
 * move/copy and delete can answer true.
 */
#include "entries/entryactions.h"

#include "entries/downloads.h"
#include "entries/fileactions.h"
#include "messenger.h"

#include <algorithm>

namespace EntryActions {

namespace {

// Filled by setOpeners; its null function pointers mean nothing is installed, and each is checked
// before it is called.
Openers g_openers;

} // namespace

void setOpeners(Openers openers) {
    g_openers = openers;
}

// These names are what QML exchanges, and actFromName depends on them being distinct, so a new Act
// needs a case here and a place in actFromName's list.
QString actName(Act act) {
    switch (act) {
    case Act::Open:
        return QStringLiteral("open");
    case Act::Download:
        return QStringLiteral("download");
    case Act::Share:
        return QStringLiteral("share");
    case Act::Rename:
        return QStringLiteral("rename");
    case Act::Move:
        return QStringLiteral("move");
    case Act::Copy:
        return QStringLiteral("copy");
    case Act::Delete:
        return QStringLiteral("delete");
    }
    // Reached only for a value outside the enumerators, such as a cast integer.
    return QString();
}

// Linear search over all seven acts through actName; an unknown or empty name gives nullopt.
std::optional<Act> actFromName(const QString &name) {
    for (Act act :
         {Act::Open, Act::Download, Act::Share, Act::Rename, Act::Move, Act::Copy, Act::Delete})
        if (actName(act) == name) return act;
    return std::nullopt;
}

// Example: two files give Download, Move, Copy, Delete; one folder gives Open with the open-folder
// icon, then Share, Rename, Move, Copy, Delete, because Download needs at least one non-folder. An
// empty list still gets Move, Copy and Delete.
QList<MenuItem> menuItems(const QList<Entry> &targets) {
    const bool single = targets.size() == 1;
    const bool anyFile =
        std::any_of(targets.cbegin(), targets.cend(), [](const Entry &e) { return !e.dir; });
    QList<MenuItem> items;
    if (single) {
        const bool dir = targets.constFirst().dir;
        items.append({Act::Open, dir ? QStringLiteral("Открыть") : QStringLiteral("Просмотр"),
                      dir ? QStringLiteral("open-folder") : QStringLiteral("eye")});
    }
    if (anyFile)
        items.append({Act::Download, QStringLiteral("Скачать"), QStringLiteral("download")});
    if (single) {
        items.append({Act::Share, QStringLiteral("Поделиться ссылкой"), QStringLiteral("link")});
        items.append({Act::Rename, QStringLiteral("Переименовать"), QStringLiteral("edit")});
    }
    items.append({Act::Move, QStringLiteral("Переместить"), QStringLiteral("drive-file-move")});
    items.append({Act::Copy, QStringLiteral("Копировать"), QStringLiteral("content-copy")});
    items.append({Act::Delete, QStringLiteral("Удалить"), QStringLiteral("trash"), true});
    return items;
}

QVariantList menuVariant(const QList<MenuItem> &items) {
    QVariantList out;
    for (const MenuItem &item : items)
        out.append(QVariantMap{{QStringLiteral("act"), actName(item.act)},
                               {QStringLiteral("text"), item.text},
                               {QStringLiteral("icon"), item.icon},
                               {QStringLiteral("danger"), item.danger}});
    return out;
}

QCoro::Task<bool> openEntry(QPointer<QObject> context, Entry entry, QList<Entry> siblings) {
    if (entry.dir) {
        // A folder never reports a change, whatever happens on its page.
        if (g_openers.folder) co_await g_openers.folder(entry.path);
        co_return false;
    }
    if (entry.isImage() || entry.isVideo()) {
        if (!g_openers.viewer) co_return false;
        QList<Entry> media;
        int index = -1;
        // index counts media only, not all siblings: for siblings a.jpg, b.txt, c.mp4, opening
        // c.mp4 gives media a.jpg, c.mp4 and index 1. The first entry with a matching path wins.
        for (const Entry &e : std::as_const(siblings)) {
            if (!e.isImage() && !e.isVideo()) continue;
            if (index < 0 && e.path == entry.path) index = int(media.size());
            media.append(e);
        }
        // The entry was not among the siblings (for example, an empty list), so it is shown first.
        if (index < 0) {
            media.prepend(entry);
            index = 0;
        }
        const bool deleted = co_await g_openers.viewer(media, index);
        co_return deleted;
    }
    // Any other file is downloaded and handed to the system; a failure there is reported inside
    // and never counts as a change.
    co_await Downloads::openExternally(context, entry);
    co_return false;
}

QCoro::Task<bool> run(QPointer<QObject> context, Act act, QList<Entry> targets, QString folder,
                      QList<Entry> siblings) {
    // Every branch below reads targets.constFirst(), so this check must come first.
    if (targets.isEmpty()) co_return false;
    switch (act) {
    case Act::Open: {
        const bool changed = co_await openEntry(context, targets.constFirst(), siblings);
        co_return changed;
    }
    case Act::Download: {
        bool anyFolder = false;
        for (const Entry &e : std::as_const(targets)) {
            if (e.dir) {
                anyFolder = true;
                continue;
            }
            // Files are saved one after another, and context is checked before each, so leaving
            // the screen stops the remaining downloads.
            if (!context) co_return false;
            co_await Downloads::saveEntry(context, e);
        }
        // Folders are skipped quietly in the loop and explained once at the end.
        if (context && anyFolder)
            showSnack(QStringLiteral("Папки можно скачать архивом в веб-интерфейсе"));
        co_return false;
    }
    case Act::Share:
        co_await FileActions::showShareDialog(targets.constFirst());
        co_return false;
    case Act::Rename: {
        const bool changed = co_await FileActions::renameEntry(targets.constFirst());
        co_return changed;
    }
    case Act::Move:
    case Act::Copy: {
        const auto mode = act == Act::Move ? FileActions::Mode::Move : FileActions::Mode::Copy;
        const bool changed = co_await FileActions::moveOrCopy(targets, folder, mode);
        co_return changed;
    }
    case Act::Delete: {
        const bool changed = co_await FileActions::deleteEntries(targets);
        co_return changed;
    }
    }
    co_return false;
}

} // namespace EntryActions
