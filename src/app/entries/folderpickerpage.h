#pragma once

#include "common/keyedlistmodel.h"
#include "common/loadstate.h"
#include "entry.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The subfolders a picker offers, one row per folder.
class PickerFolderList : public RecordListModel<Entry> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by FolderPickerPage")

public:
    enum Role {
        NameRole = Qt::UserRole,
        PathRole,
    };

    using RecordListModel::RecordListModel;

    QHash<int, QByteArray> roleNames() const override;

protected:
    QString keyOf(const Entry &folder) const override { return folder.path; }
    QVariant recordData(const Entry &folder, int role) const override;
};

// A full screen for choosing a target folder: walks the drive's folders, can create one on the
// way, and leaves the choice to its view (the open folder when "Выбрать" is pressed).
class FolderPickerPage : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(QString startPath READ startPath WRITE setStartPath NOTIFY startPathChanged)
    Q_PROPERTY(QStringList excluded READ excluded WRITE setExcluded NOTIFY excludedChanged)
    Q_PROPERTY(QString path READ path NOTIFY changed)
    // Spinner, error or the list (empty or not) of the open folder.
    Q_PROPERTY(LoadState *loadState READ loadState CONSTANT)
    Q_PROPERTY(QString pathLine READ pathLine NOTIFY changed)
    Q_PROPERTY(bool showUp READ showUp NOTIFY changed)
    Q_PROPERTY(QString upTitle READ upTitle NOTIFY changed)
    Q_PROPERTY(bool foldersEmpty READ foldersEmpty NOTIFY changed)
    Q_PROPERTY(PickerFolderList *folders READ folders CONSTANT)

public:
    explicit FolderPickerPage(QObject *parent = nullptr);

    // Pushes the picker: the chosen folder's path, or nothing when it was left without one.
    static QCoro::Task<std::optional<QString>> pickFolder(QString title, QString startPath,
                                                          QStringList excluded);

    const QString &title() const { return m_title; }
    const QString &startPath() const { return m_startPath; }
    const QStringList &excluded() const { return m_excluded; }
    void setTitle(const QString &title);
    // Until the first listing starts, the picker stands in the start folder.
    void setStartPath(const QString &path);
    void setExcluded(const QStringList &paths);

    const QString &path() const { return m_path; }
    LoadState *loadState() { return &m_load; }
    QString pathLine() const;
    bool showUp() const { return m_path != QLatin1String("/"); }
    QString upTitle() const;
    bool foldersEmpty() const { return m_folders.rowCount() == 0; }
    PickerFolderList *folders() { return &m_folders; }

    // Moves to target at once and lists it; failures become the error text.
    QCoro::Task<> load(QString target);
    // Asks for a name, creates the folder inside the open one and enters it.
    QCoro::Task<> newFolder();

    // The forms QML calls.
    Q_INVOKABLE void start();
    Q_INVOKABLE void open(const QString &target);
    Q_INVOKABLE void retry();
    Q_INVOKABLE void goUp();
    Q_INVOKABLE void createFolder();
    // Leaves the screen; the view sets its answer first when a folder was chosen.
    Q_INVOKABLE void close();

signals:
    void titleChanged();
    void startPathChanged();
    void excludedChanged();
    void changed();

private:
    QString m_title;
    QString m_startPath = QStringLiteral("/");
    QStringList m_excluded;
    QString m_path = QStringLiteral("/");
    bool m_started = false;
    LoadState m_load;
    PickerFolderList m_folders;
};
