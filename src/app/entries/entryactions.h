#pragma once

#include "entry.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <optional>

// What can be done to entries from a context menu, a selection bar or a key. Every screen
// that lists entries (a folder, search results, recent files) offers the same menu and runs
// the same acts; the screen only reloads when an act answers that the drive changed.
namespace EntryActions {

enum class Act { Open, Download, Share, Rename, Move, Copy, Delete };

struct MenuItem {
    Act act;
    QString text;
    QString icon;
    bool danger = false;
};

// The menu for these targets, in the order shown.
QList<MenuItem> menuItems(const QList<Entry> &targets);
// Items as QML takes them: {act, text, icon, danger}.
QVariantList menuVariant(const QList<MenuItem> &items);
QString actName(Act act);
std::optional<Act> actFromName(const QString &name);

// The screens an entry opens in. Those screens run these operations themselves, so they sit
// above them: the program hands their openers over at start (installScreenOpeners, shell/).
// Until then a folder or a picture opens nothing.
struct Openers {
    QCoro::Task<> (*folder)(QString path) = nullptr;
    QCoro::Task<bool> (*viewer)(QList<Entry> media, int index) = nullptr;
};
void setOpeners(Openers openers);

// Opens one entry: a folder page, the viewer over the media among siblings (in their order),
// or the file with its application. True when something changed (the viewer deleted an
// entry). context: the screen asking; downloads stop when it goes.
QCoro::Task<bool> openEntry(QPointer<QObject> context, Entry entry, QList<Entry> siblings);

// Runs act on targets. folder: where they are shown (the picker starts there); siblings: the
// entries shown, for the viewer. True when the drive changed and the screen should reload.
QCoro::Task<bool> run(QPointer<QObject> context, Act act, QList<Entry> targets, QString folder,
                      QList<Entry> siblings);

} // namespace EntryActions
