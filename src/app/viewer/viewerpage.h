#pragma once

#include "viewer/viewerpagelist.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// The full-screen viewer: pages through image and video entries starting at initialIndex,
// with share, download and delete for the entry shown. Works on its own copy of the entries
// and answers, when it closes, whether it deleted anything.
class ViewerPage : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Entry maps (entryToVariant). Setting them starts the viewer afresh at initialIndex.
    Q_PROPERTY(QVariantList entries READ entries WRITE setEntries NOTIFY changed)
    Q_PROPERTY(int initialIndex READ initialIndex WRITE setInitialIndex NOTIFY changed)
    Q_PROPERTY(int index READ index WRITE setIndex NOTIFY changed)
    Q_PROPERTY(int count READ count NOTIFY changed)
    // No entries or nobody signed in: the screen shows nothing but black.
    Q_PROPERTY(bool empty READ empty NOTIFY changed)
    Q_PROPERTY(QVariantMap current READ current NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    // "2 из 5 · 3,4 МБ · <date>"
    Q_PROPERTY(QString infoLine READ infoLine NOTIFY changed)
    Q_PROPERTY(bool deletedAny READ deletedAny NOTIFY changed)
    Q_PROPERTY(ViewerPageList *pages READ pages CONSTANT)

public:
    // Pushes the viewer over entries starting at index: whether it deleted anything.
    static QCoro::Task<bool> openViewer(QList<Entry> entries, int index);

    explicit ViewerPage(QObject *parent = nullptr);

    QVariantList entries() const;
    void setEntries(const QVariantList &entries);
    int initialIndex() const { return m_initialIndex; }
    void setInitialIndex(int index);
    int index() const { return m_index; }
    // Clamped to the pages there are.
    Q_INVOKABLE void setIndex(int index);
    int count() const { return int(m_pages.records().size()); }
    bool empty() const;
    QVariantMap current() const;
    QString title() const;
    QString infoLine() const;
    bool deletedAny() const { return m_deletedAny; }
    ViewerPageList *pages() { return &m_pages; }

    // The share-link dialog for the current entry.
    Q_INVOKABLE void share();
    // Saves the current entry into the downloads folder.
    Q_INVOKABLE void download();
    // Downloads the entry of a page and opens it with the system's application.
    Q_INVOKABLE void openExternally(int row);
    // Moves the current entry to the trash after a confirmation; the last one closes.
    Q_INVOKABLE void deleteCurrent();
    // Leaves the screen; the navigator takes deletedAny as the answer.
    Q_INVOKABLE void close();

    // Zoom of an image page, relative to fitting it inside the page (1).
    // fit: the picture's scale when it fits inside the page.
    Q_INVOKABLE static qreal fitScale(qreal width, qreal height, qreal imageWidth,
                                      qreal imageHeight);
    // A double click: back to fit when zoomed in, else to twice the fit or the picture's own
    // pixels, whichever is larger.
    Q_INVOKABLE static qreal toggledZoom(qreal zoom, qreal fit);
    Q_INVOKABLE static qreal clampZoom(qreal zoom, qreal fit);

signals:
    void changed();
    // Every page is gone; the view closes itself answering deletedAny.
    void closeRequested(bool deletedAny);

private:
    QCoro::Task<> runDelete();
    int clamped(int index) const;

    ViewerPageList m_pages;
    int m_initialIndex = 0;
    int m_index = 0;
    bool m_deletedAny = false;
    // While a deleted page leaves the list, the pager's own index moves are ignored.
    bool m_removing = false;
};
