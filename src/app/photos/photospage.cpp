/*
 * Drives the photo timeline. load asks the server for a page at offset 0 or at the number of
 * loaded items and hands the answer to the row list through LoadState. scrolled decides when the
 * next page is due, and setWidth turns the view's width into a column count and a cell size. A
 * finished image or video upload, and a deletion reported by the viewer, both lead to a reload
 * from the start.
 */
#include "photos/photospage.h"

#include "apiclient.h"
#include "appsession.h"
#include "async.h"
#include "uploadmanager.h"
#include "viewer/viewerpage.h"
#include "waits.h"

#include <QPointer>

#include <chrono>
#include <cmath>
#include <memory>
#include <utility>

PhotosPage::PhotosPage(QObject *parent) : QObject(parent) {
    connect(&m_load, &LoadState::changed, this, &PhotosPage::changed);
    connect(UploadManager::instance(), &UploadManager::completed, this,
            [this](const UploadTaskPtr &task) {
                if (task && task->entry && (task->entry->isImage() || task->entry->isVideo()))
                    uploadFinished();
            });
}

LoadState::Status PhotosPage::status() const {
    // An error with nothing loaded fills the body; while photos are shown, the error only brings
    // up showRetry.
    if (m_load.hasError() && m_timeline.itemCount() == 0) return LoadState::Failed;
    return m_load.status();
}

bool PhotosPage::showRetry() const {
    return m_load.hasError() && m_timeline.itemCount() > 0 && !m_load.busy();
}

int PhotosPage::columnsFor(qreal width) {
    if (width <= 0) return 1;
    // The fewest columns whose cells are no wider than kMaxCell: n cells take n * cell plus
    // (n - 1) gaps.
    return std::max(1, int(std::ceil((width + kGap) / (kMaxCell + kGap))));
}

void PhotosPage::setWidth(qreal width) {
    // Adding 1 to both sides keeps qFuzzyCompare usable when a width is zero.
    if (qFuzzyCompare(width + 1, m_width + 1)) return;
    m_width = width;
    m_timeline.setColumns(columnsFor(width));
    emit layoutChanged();
}

qreal PhotosPage::cellSize() const {
    const int columns = columnsFor(m_width);
    return std::max<qreal>(0, (m_width - kGap * (columns - 1)) / columns);
}

QCoro::Task<> PhotosPage::load(bool reset) {
    const std::shared_ptr<ApiClient> api = AppSession::currentApi();
    if (!api || m_load.busy()) co_return;
    // An append asks from the number of items already loaded.
    const qint64 offset = reset ? 0 : m_timeline.itemCount();
    QCoro::Task<LoadState::Outcome> loading =
        m_load.run(api->photos(offset), [this, reset](PhotosResult result) {
            // A reset keeps the old photos on screen until the new first page is in.
            if (reset) {
                m_timeline.clear();
                // Lets scrolled ask again for offsets it already asked for before the reset.
                m_scrollAsked = -1;
            }
            // A server whose total counts more than it pages would be asked at the same
            // offset again after every answer.
            m_ended = result.entries.isEmpty();
            m_timeline.append(result.entries);
            m_total = result.total;
            // Tells the load state whether nothing at all is loaded.
            return m_timeline.itemCount() == 0;
        });
    co_await std::move(loading);
}

void PhotosPage::reload() {
    spawn(load(true));
}

void PhotosPage::loadMore() {
    spawn(load(false));
}

void PhotosPage::scrolled(qreal offset, qreal maxExtent) {
    const qint64 next = m_timeline.itemCount();
    if (offset > maxExtent - kPageAhead && next < m_total && !m_ended && next != m_scrollAsked &&
        !m_load.hasError() && !m_load.busy()) {
        m_scrollAsked = next;
        loadMore();
    }
}

QCoro::Task<> PhotosPage::openTask(int index) {
    if (index < 0 || index >= m_timeline.itemCount()) co_return;
    // The page may be destroyed while the viewer is open; the QPointer shows whether it still
    // exists before the reload.
    QPointer<PhotosPage> self(this);
    const bool deleted = co_await ViewerPage::openViewer(m_timeline.items(), index);
    if (deleted && self) co_await self->load(true);
}

void PhotosPage::open(int index) {
    spawn(openTask(index));
}

void PhotosPage::uploadFinished() {
    // A later upload restarts the wait: a burst of uploads reloads once.
    spawn(reloadLater(++m_reloadGeneration), {});
}

QCoro::Task<> PhotosPage::reloadLater(quint64 generation) {
    QPointer<PhotosPage> self(this);
    try {
        co_await Waits::instance()->wait(std::chrono::milliseconds(kUploadReloadMs));
        // A newer upload has raised the generation, so only the last wait of a burst goes on to
        // reload.
        if (!self || self->m_reloadGeneration != generation) co_return;
        co_await self->load(true);
    } catch (...) {
    }
}
