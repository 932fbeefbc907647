#pragma once

#include "common/loadstate.h"
#include "drive/folderentrylist.h"
#include "entries/entryactions.h"
#include "entry.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class ApiClient;

// The folder browser: one server folder as tiles or rows, its selection, and the file actions
// started from its menus, its selection bar, its keys and files dropped on it. Loads itself
// when QML has set path and root.
class FolderPage : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY changed)
    Q_PROPERTY(bool root READ root WRITE setRoot NOTIFY changed)
    // Spinner, error, empty or the entries (as tiles or rows, after grid).
    Q_PROPERTY(LoadState *loadState READ loadState CONSTANT)
    Q_PROPERTY(bool grid READ grid WRITE setGrid NOTIFY changed)
    Q_PROPERTY(Sort sort READ sort WRITE setSort NOTIFY changed)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY changed)
    Q_PROPERTY(bool selectionMode READ selectionMode NOTIFY changed)
    // Exactly one entry selected: the bar offers sharing it.
    Q_PROPERTY(bool singleSelection READ singleSelection NOTIFY changed)
    // "Выбрано: N".
    Q_PROPERTY(QString selectionTitle READ selectionTitle NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    // The second line of the app bar; empty for the drive root.
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(bool showBack READ showBack NOTIFY changed)
    Q_PROPERTY(bool showHome READ showHome NOTIFY changed)
    Q_PROPERTY(FolderEntryList *model READ model CONSTANT)

public:
    using Act = EntryActions::Act;
    // What the add sheet offers.
    enum Add { UploadFiles, UploadFolder, NewFolder };
    Q_ENUM(Add)
    // The order entries are shown in; stored and sent as "name", "date" or "size".
    enum Sort { ByName, ByDate, BySize };
    Q_ENUM(Sort)

    explicit FolderPage(QObject *parent = nullptr);

    // Pushes a folder page for path; completes when it is closed.
    static QCoro::Task<> openFolder(QString path);

    QString path() const { return m_path; }
    void setPath(const QString &path);
    bool root() const { return m_root; }
    void setRoot(bool root);
    LoadState *loadState() { return &m_load; }
    // The folder's content has arrived at least once.
    bool loaded() const { return m_load.loaded(); }
    bool hasError() const { return m_load.hasError(); }
    QString error() const { return m_load.error(); }
    bool grid() const { return m_grid; }
    Sort sort() const;
    int selectedCount() const { return int(m_selected.size()); }
    bool selectionMode() const { return !m_selected.isEmpty(); }
    bool singleSelection() const { return m_selected.size() == 1; }
    QString selectionTitle() const;
    QString title() const;
    QString subtitle() const;
    bool showBack() const { return !m_root; }
    bool showHome() const { return !m_root && m_path != QLatin1String("/"); }
    FolderEntryList *model() { return &m_model; }

    // The loaded entries in server order, or nothing before the first success; made at once,
    // for small folders and tests.
    std::optional<QList<Entry>> entries() const;
    // The entries in the order shown, made at once.
    QList<Entry> sorted() const { return m_model.entries(); }
    // The selected entries in server order.
    QList<Entry> selectedEntries() const;
    const QSet<QString> &selected() const { return m_selected; }

    // The operations below run to their end; the Q_INVOKABLE forms start them.
    QCoro::Task<> loadTask();
    QCoro::Task<> openTask(Entry entry);
    QCoro::Task<> runAct(Act act, QList<Entry> targets);
    // The context menu closed with the chosen action, or "" when dismissed.
    QCoro::Task<> closeMenu(QString act);
    // The add sheet closed with a choice.
    QCoro::Task<> addMenuTask(FolderPage::Add choice);

    Q_INVOKABLE void load();
    // Tap on a tile or row: toggles in selection mode, opens otherwise.
    Q_INVOKABLE void tap(const QString &path);
    Q_INVOKABLE void toggle(const QString &path);
    Q_INVOKABLE void clearSelection();
    Q_INVOKABLE void selectAll();
    // Exactly the rows from first to last as shown, in either order (Shift with the arrows).
    Q_INVOKABLE void selectRows(int first, int last);
    Q_INVOKABLE void open(const QString &path);
    // A secondary click on path: applies the selection rule, remembers the targets and gives
    // the items to show ({act, text, icon, danger}).
    Q_INVOKABLE QVariantList menuAt(const QString &path);
    Q_INVOKABLE void menuClosed(const QString &act);
    // The per-row menu: items for that entry alone.
    Q_INVOKABLE QVariantList entryMenu(const QString &path) const;
    // The "Ещё" menu of the selection bar.
    Q_INVOKABLE QVariantList selectionMenu() const;
    // Runs act on the entries of paths (the per-row menu: one path).
    Q_INVOKABLE void act(const QString &act, const QStringList &paths);
    Q_INVOKABLE void actOnSelection(const QString &act);
    Q_INVOKABLE void addMenuClosed(FolderPage::Add choice);
    Q_INVOKABLE void setSort(Sort sort);
    Q_INVOKABLE void setGrid(bool grid);
    Q_INVOKABLE void scheduleReload();
    // Keyboard habits of a desktop file manager; currentPath is the entry under the keyboard
    // focus ("" for none). True when the key was used.
    Q_INVOKABLE bool handleKey(int key, int modifiers, const QString &currentPath);
    // Files dragged in from the system: whether any can be queued, and queueing them (the
    // number of local files handed to the queue).
    Q_INVOKABLE bool canDrop(const QList<QUrl> &urls) const;
    Q_INVOKABLE int drop(const QList<QUrl> &urls);
    Q_INVOKABLE void back();
    Q_INVOKABLE void goHome();
    // Pushes the search screen.
    Q_INVOKABLE void openSearch();

    void classBegin() override {}
    void componentComplete() override;

    // How long after the last finished upload into this folder it reloads.
    static constexpr int kReloadDelayMs = 600;

signals:
    void changed();

private:
    struct Listing {
        EntryTable table;     // server order
        QList<quint32> order; // by sort
        QString sort;
    };
    static QCoro::Task<Listing> fetchListing(std::shared_ptr<ApiClient> api, QString path,
                                             QString key);
    bool applyListing(Listing listing);
    QCoro::Task<> resort(EntryTable table, QString key, quint64 generation);
    void selectionChanged();
    QList<Entry> entriesOf(const QStringList &paths) const;
    // What the viewer pages through when entry opens: the media shown, in their order.
    QList<Entry> siblingsOf(const Entry &entry) const;
    QCoro::Task<> reloadLater(quint64 generation);

    QString m_path = QStringLiteral("/");
    bool m_root = false;
    LoadState m_load;
    bool m_listed = false; // the model holds a listing of this folder
    QSet<QString> m_selected;
    bool m_grid = true;
    QString m_sort = QStringLiteral("name");
    quint64 m_sortGeneration = 0; // a sort on the worker applies only if still the latest
    FolderEntryList m_model;
    QList<Entry> m_menuTargets;
    quint64 m_reloadGeneration = 0;
};
