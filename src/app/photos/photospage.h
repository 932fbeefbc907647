#pragma once

#include "common/loadstate.h"
#include "photos/photorowlist.h"
#include "photosresult.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// Every image and video of the drive as one timeline under month headings, in the server's
// order, paged 200 at a time as the user nears the end. Reloads from the start shortly after
// an image or video upload finishes and after the viewer deleted something.
class PhotosPage : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(LoadState *loadState READ loadState CONSTANT)
    Q_PROPERTY(PhotoRowList *timeline READ timeline CONSTANT)
    // The body: Failed whenever an error stands and nothing is loaded, else as loadState says.
    Q_PROPERTY(LoadState::Status status READ status NOTIFY changed)
    // A page is being fetched (loadState's busy, for the grid's footer).
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(qint64 total READ total NOTIFY changed)
    // The retry at the bottom: a later page failed and nothing runs.
    Q_PROPERTY(bool showRetry READ showRetry NOTIFY changed)
    // Width of the grid, from the view; gives the columns and the cell edge.
    Q_PROPERTY(qreal width READ width WRITE setWidth NOTIFY layoutChanged)
    Q_PROPERTY(qreal cellSize READ cellSize NOTIFY layoutChanged)

public:
    static constexpr int kMaxCell = 128;
    static constexpr int kGap = 2;
    // How close to the end scrolling asks for the next page.
    static constexpr int kPageAhead = 800;
    static constexpr int kUploadReloadMs = 2000;

    explicit PhotosPage(QObject *parent = nullptr);

    LoadState *loadState() { return &m_load; }
    PhotoRowList *timeline() { return &m_timeline; }
    LoadState::Status status() const;
    bool loading() const { return m_load.busy(); }
    // A first load has ended, well or not.
    bool loaded() const { return m_load.loaded() || m_load.hasError(); }
    qint64 total() const { return m_total; }
    bool showRetry() const;
    qreal width() const { return m_width; }
    void setWidth(qreal width);
    qreal cellSize() const;

    // As many cells of at most kMaxCell as fit in width with kGap between them.
    static int columnsFor(qreal width);

    // A reset (offset 0) or the next page; dropped while another request runs.
    QCoro::Task<> load(bool reset);
    QCoro::Task<> openTask(int index);

    Q_INVOKABLE void reload();
    Q_INVOKABLE void loadMore();
    // The view's scroll position (also told when only the content's height changed): the
    // next page when within kPageAhead of the end, more to come and no error standing. It
    // never asks twice for the same offset, and an empty page ends paging until a reset.
    Q_INVOKABLE void scrolled(qreal offset, qreal maxExtent);
    // The viewer over every loaded photo, at index.
    Q_INVOKABLE void open(int index);

signals:
    void changed();
    void layoutChanged();

private:
    void uploadFinished();
    QCoro::Task<> reloadLater(quint64 generation);

    LoadState m_load;
    PhotoRowList m_timeline;
    qint64 m_total = 0;
    // A page came back empty though total promised more: nothing more to page until a reset.
    bool m_ended = false;
    // The offset scrolling last asked for; -1 after a reset.
    qint64 m_scrollAsked = -1;
    qreal m_width = 0;
    quint64 m_reloadGeneration = 0;
};
