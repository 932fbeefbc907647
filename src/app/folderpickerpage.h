#pragma once

#include "entry.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// The subfolders a picker offers, one row per folder.
class PickerFolderList : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by FolderPickerPage")

public:
    enum Role {
        NameRole = Qt::UserRole,
        PathRole,
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void reset(QList<Entry> folders);
    const QList<Entry> &folders() const { return m_folders; }

private:
    QList<Entry> m_folders;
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
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool hasError READ hasError NOTIFY changed)
    Q_PROPERTY(QString bodyState READ bodyState NOTIFY changed)
    Q_PROPERTY(QString pathLine READ pathLine NOTIFY changed)
    Q_PROPERTY(bool showUp READ showUp NOTIFY changed)
    Q_PROPERTY(QString upTitle READ upTitle NOTIFY changed)
    Q_PROPERTY(bool foldersEmpty READ foldersEmpty NOTIFY changed)
    Q_PROPERTY(PickerFolderList *folders READ folders CONSTANT)

public:
    explicit FolderPickerPage(QObject *parent = nullptr);

    const QString &title() const { return m_title; }
    const QString &startPath() const { return m_startPath; }
    const QStringList &excluded() const { return m_excluded; }
    void setTitle(const QString &title);
    // Until the first listing starts, the picker stands in the start folder.
    void setStartPath(const QString &path);
    void setExcluded(const QStringList &paths);

    const QString &path() const { return m_path; }
    bool loading() const { return m_loading; }
    const QString &error() const { return m_error; } // empty: none
    bool hasError() const { return m_hasError; }
    // What the body shows: "loading", "error" or "list".
    QString bodyState() const;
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
    bool m_loading = true;
    QString m_error;
    bool m_hasError = false;
    // Only the newest listing may change what is shown.
    quint64 m_generation = 0;
    PickerFolderList m_folders;
};
