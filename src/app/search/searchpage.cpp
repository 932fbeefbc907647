/*
 * Drives the search screen. Each keystroke goes through typed, which records the text, counts the
 * keystroke and waits kDelayMs before handing the text to searchTask; search runs searchTask at
 * once. searchTask sends the trimmed text to the API through m_load, whose callback stores the
 * found entries and emits resultsChanged, and status and resultsVariant read that state for the
 * view. The keystroke counter, the m_left flag and m_load.drop together keep a stale wait or a
 * stale answer from changing anything once newer text arrives or the page leaves.
 */
#include "search/searchpage.h"

#include "apiclient.h"
#include "appsession.h"
#include "async.h"
#include "common/entryvariant.h"
#include "entries/entryactions.h"
#include "interaction.h"
#include "navigator.h"
#include "paths.h"
#include "waits.h"

#include <QPointer>

#include <chrono>
#include <utility>

SearchPage::SearchPage(QObject *parent) : QObject(parent) {
    connect(&m_load, &LoadState::changed, this, &SearchPage::stateChanged);
}

QCoro::Task<> SearchPage::openSearch() {
    QCoro::Task<QVariant> shown = Interaction::present(Interaction::Presentation::Screen,
                                                       QStringLiteral("SearchPageView"), {});
    co_await std::move(shown);
}

QString SearchPage::locationOf(const QString &path) {
    // By the parent's path, not its title: a folder named "Мой диск" is not the root.
    const QString parent = parentOf(path);
    // For example, "/Docs/Work/a.txt" has the parent "/Docs/Work" and gives "Мой диск/Docs/Work",
    // while "/a.txt" has the parent "/" and gives the bare root name.
    return parent == QLatin1String("/") ? QStringLiteral("Мой диск")
                                        : QStringLiteral("Мой диск") + parent;
}

// The checks run in this order. A search under way with no earlier list shows the spinner, while
// one with an earlier list keeps showing that list. An error wins over any list, and no list at
// all means nothing has been searched yet.
SearchPage::Status SearchPage::status() const {
    if (m_load.busy() && !m_results) return Loading;
    if (m_load.hasError()) return Failed;
    if (!m_results) return Prompt;
    return m_results->isEmpty() ? Empty : Ready;
}

QVariantList SearchPage::resultsVariant() const {
    // Empty when nothing has been searched; otherwise one map per entry, in server order, with the
    // row's location added.
    QVariantList out;
    if (!m_results) return out;
    out.reserve(m_results->size());
    for (const Entry &e : *m_results) {
        QVariantMap map = entryToVariant(e);
        map.insert(QStringLiteral("location"), locationOf(e.path));
        out.append(map);
    }
    return out;
}

QCoro::Task<> SearchPage::typed(QString text) {
    QPointer<SearchPage> self(this);
    // An answer for a text the field no longer holds is dropped; the search of the newer
    // text brings its own.
    if (text.trimmed() != m_query.trimmed()) m_load.drop();
    m_query = text;
    // The number of this keystroke; after the wait a search runs only if no later keystroke has
    // raised the counter. For example, with keystrokes 5 and 6 within 400 ms, the wait of 5 finds
    // the counter at 6 and returns, so only 6 searches.
    const quint64 keystroke = ++m_keystrokes;
    emit stateChanged();
    QCoro::Task<> delay = Waits::instance()->wait(std::chrono::milliseconds(kDelayMs));
    co_await std::move(delay);
    // self turns null if the page was destroyed during the wait, so members are reached through it
    // only after this check.
    if (!self || self->m_left || self->m_keystrokes != keystroke) co_return;
    QCoro::Task<> searching = self->searchTask(std::move(text));
    co_await std::move(searching);
}

QCoro::Task<> SearchPage::searchTask(QString text) {
    const std::shared_ptr<ApiClient> api = AppSession::currentApi();
    if (!api || m_left) co_return;
    const QString q = text.trimmed();
    // Blank text clears both the list and the load state, so status falls back to Prompt.
    if (q.isEmpty()) {
        const bool hadResults = m_results.has_value();
        m_results.reset();
        m_load.reset();
        if (hadResults) emit resultsChanged();
        co_return;
    }
    QCoro::Task<LoadState::Outcome> searching =
        m_load.run(api->search(q), [this](QList<Entry> found) {
            m_results = std::move(found);
            emit resultsChanged();
            // Tells m_load whether nothing was found.
            return m_results->isEmpty();
        });
    co_await std::move(searching);
}

QCoro::Task<> SearchPage::openTask(int index) {
    // With no results yet or an index out of range, nothing opens; otherwise the whole result list
    // goes along with the entry.
    if (!m_results || index < 0 || index >= m_results->size()) co_return;
    // What it answers is not used: the results stay as found.
    QCoro::Task<bool> opening =
        EntryActions::openEntry(QPointer<QObject>(this), m_results->at(index), *m_results);
    co_await std::move(opening);
}

void SearchPage::changed(const QString &text) {
    spawn(typed(text));
}

void SearchPage::search(const QString &text) {
    // Enter: the field's text, which the view may hand over before its last edit is told.
    m_query = text;
    spawn(searchTask(text));
}

void SearchPage::retry() {
    // Runs the held query again at once, without the typing delay.
    search(m_query);
}

void SearchPage::open(int index) {
    spawn(openTask(index));
}

void SearchPage::close() {
    Navigator::instance()->pop();
}

void SearchPage::leave() {
    // m_left stops a pending typed wait from searching, and dropping the load keeps an answer
    // under way from being applied.
    m_left = true;
    m_load.drop();
}
