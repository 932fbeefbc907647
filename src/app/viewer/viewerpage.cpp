/*
 * Drives the full-screen viewer over its own ViewerPageList. QML sets entries and initialIndex and
 * pages with setIndex, and each getter reads the record at m_index, which the setters and
 * runDelete keep inside the pages there are. Share, download and open-externally hand the entry to
 * tasks started with spawn. Delete waits for FileActions, then drops the page and moves the index.
 */
#include "viewer/viewerpage.h"

#include "appsession.h"
#include "async.h"
#include "common/entryvariant.h"
#include "entries/downloads.h"
#include "entries/fileactions.h"
#include "formatting.h"
#include "interaction.h"
#include "navigator.h"

#include <QPointer>

#include <algorithm>

QCoro::Task<bool> ViewerPage::openViewer(QList<Entry> entries, int index) {
    QVariantList list;
    list.reserve(entries.size());
    for (const Entry &entry : std::as_const(entries))
        list.append(entryToVariant(entry));
    const QVariantMap properties{{QStringLiteral("entries"), list},
                                 {QStringLiteral("initialIndex"), index}};
    QCoro::Task<QVariant> shown = Interaction::present(
        Interaction::Presentation::Screen, QStringLiteral("ViewerPageView"), properties);
    // A view closed without an answer gives an invalid QVariant, which toBool reads as false.
    const QVariant answer = co_await std::move(shown);
    co_return answer.toBool();
}

ViewerPage::ViewerPage(QObject *parent) : QObject(parent) {
    if (AppSession *session = AppSession::instance()) {
        // A new session can bring another API client, so the preview addresses are rebuilt and
        // empty() may change.
        connect(session, &AppSession::changed, this, [this] {
            m_pages.previewsChanged();
            emit changed();
        });
    }
}

QVariantList ViewerPage::entries() const {
    QVariantList out;
    out.reserve(m_pages.records().size());
    for (const Entry &entry : m_pages.records())
        out.append(entryToVariant(entry));
    return out;
}

void ViewerPage::setEntries(const QVariantList &entries) {
    QList<Entry> copy;
    copy.reserve(entries.size());
    for (const QVariant &entry : entries)
        copy.append(entryFromVariant(entry.toMap()));
    m_pages.reset(std::move(copy));
    // Clamped again here because QML may write initialIndex before entries, when there was nothing
    // to clamp it against.
    m_index = clamped(m_initialIndex);
    emit changed();
}

void ViewerPage::setInitialIndex(int index) {
    m_initialIndex = index;
    m_index = clamped(index);
    emit changed();
}

void ViewerPage::setIndex(int index) {
    // While runDelete removes a page, the pager moves its own index; ignoring those moves keeps
    // the index runDelete chose.
    if (m_removing) return;
    const int next = clamped(index);
    if (next == m_index) return;
    m_index = next;
    emit changed();
}

int ViewerPage::clamped(int index) const {
    // With no pages the index is 0, since std::clamp needs a high bound that is not below the low
    // one.
    return count() == 0 ? 0 : std::clamp(index, 0, count() - 1);
}

bool ViewerPage::empty() const {
    return count() == 0 || !AppSession::currentApi();
}

QVariantMap ViewerPage::current() const {
    if (count() == 0) return {};
    return entryToVariant(m_pages.records().at(m_index));
}

QString ViewerPage::title() const {
    return count() == 0 ? QString() : m_pages.records().at(m_index).name;
}

QString ViewerPage::infoLine() const {
    if (count() == 0) return {};
    const Entry &entry = m_pages.records().at(m_index);
    return QStringLiteral("%1 из %2 · %3 · %4")
        .arg(m_index + 1)
        .arg(count())
        .arg(fmtSize(entry.size), fmtDate(entry.mtime));
}

void ViewerPage::share() {
    if (empty()) return;
    spawn(FileActions::showShareDialog(m_pages.records().at(m_index)));
}

void ViewerPage::download() {
    if (empty()) return;
    spawn(Downloads::saveEntry(QPointer<QObject>(this), m_pages.records().at(m_index)));
}

void ViewerPage::openExternally(int row) {
    if (empty() || row < 0 || row >= count()) return;
    spawn(Downloads::openExternally(QPointer<QObject>(this), m_pages.records().at(row)));
}

void ViewerPage::deleteCurrent() {
    if (empty()) return;
    spawn(runDelete());
}

void ViewerPage::close() {
    Navigator::instance()->pop();
}

QCoro::Task<> ViewerPage::runDelete() {
    QPointer<ViewerPage> self(this);
    const Entry entry = m_pages.records().at(m_index);
    try {
        const QList<Entry> one{entry};
        const bool deleted = co_await FileActions::deleteEntries(one);
        // A null self means the page was destroyed during the wait, and no member may be touched
        // after that.
        if (!self || !deleted) co_return;
        // The pages may have turned meanwhile: find the entry again, keep the shown one.
        const int row = m_pages.rowOf(entry.path);
        if (row < 0) co_return;
        m_deletedAny = true;
        const int last = count() - 2;
        // last is the highest index once one page is gone. With 5 pages and m_index 3: deleting
        // row 1 gives 2, which is the same page; deleting row 3 gives 3, the next page. On row 4
        // at m_index 4, min(4, 3) gives 3. With a single page, last is -1 and max gives 0.
        int next = row < m_index ? m_index - 1 : m_index;
        next = std::max(0, std::min(next, last));
        m_removing = true;
        m_index = next;
        m_pages.remove(entry.path);
        m_removing = false;
        emit changed();
        if (count() == 0) emit closeRequested(true);
    } catch (...) {
        // deleteEntries reports its own failures.
    }
}

qreal ViewerPage::fitScale(qreal width, qreal height, qreal imageWidth, qreal imageHeight) {
    if (width <= 0 || height <= 0 || imageWidth <= 0 || imageHeight <= 0) return 1;
    return std::min(width / imageWidth, height / imageHeight);
}

qreal ViewerPage::toggledZoom(qreal zoom, qreal fit) {
    if (zoom > 1.001 || fit <= 0) return 1;
    // The 1.001 margin treats a zoom that is 1 up to rounding as fitted. For example, fit 0.25
    // gives 4, the picture's own pixels, and fit 0.8 gives 2.
    return std::max(2.0, 1.0 / fit);
}

qreal ViewerPage::clampZoom(qreal zoom, qreal fit) {
    // The upper bound always allows at least twice the picture's own pixels: fit 0.25 allows 8,
    // and fit 1 allows 4.
    const qreal most = fit > 0 ? std::max(4.0, 2.0 / fit) : 4.0;
    return std::clamp(zoom, 1.0, most);
}
