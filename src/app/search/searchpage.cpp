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
#include <exception>
#include <utility>

SearchPage::SearchPage(QObject *parent) : QObject(parent) {}

QCoro::Task<> SearchPage::openSearch() {
    QCoro::Task<QVariant> shown = Interaction::present(Interaction::Presentation::Screen,
                                                       QStringLiteral("SearchPageView"), {});
    co_await std::move(shown);
}

QString SearchPage::locationOf(const QString &path) {
    // By the parent's path, not its title: a folder named "Мой диск" is not the root.
    const QString parent = parentOf(path);
    return parent == QLatin1String("/") ? QStringLiteral("Мой диск")
                                        : QStringLiteral("Мой диск") + parent;
}

SearchPage::Status SearchPage::status() const {
    if (m_loading && !m_results) return Loading;
    if (m_error) return Failed;
    if (!m_results) return Prompt;
    return m_results->isEmpty() ? Empty : Ready;
}

QVariantList SearchPage::resultsVariant() const {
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
    m_query = text;
    const quint64 keystroke = ++m_keystrokes;
    emit stateChanged();
    QCoro::Task<> delay = Waits::instance()->wait(std::chrono::milliseconds(kDelayMs));
    co_await std::move(delay);
    if (!self || self->m_left || self->m_keystrokes != keystroke) co_return;
    QCoro::Task<> searching = self->searchTask(std::move(text));
    co_await std::move(searching);
}

QCoro::Task<> SearchPage::searchTask(QString text) {
    QPointer<SearchPage> self(this);
    const std::shared_ptr<ApiClient> api = AppSession::currentApi();
    if (!api || m_left) co_return;
    const QString q = text.trimmed();
    if (q.isEmpty()) {
        const bool hadResults = m_results.has_value();
        m_results.reset();
        m_error.reset();
        m_loading = false;
        emit stateChanged();
        if (hadResults) emit resultsChanged();
        co_return;
    }
    m_loading = true;
    emit stateChanged();
    std::optional<QList<Entry>> found;
    QString failure;
    try {
        QCoro::Task<QList<Entry>> asking = api->search(q);
        found = co_await std::move(asking);
    } catch (const std::exception &e) {
        failure = errorText(e);
    }
    // An answer for a text the field no longer holds is dropped; the search of the newer
    // text brings its own.
    if (!self || self->m_left || self->m_query.trimmed() != q) co_return;
    const bool succeeded = found.has_value();
    if (succeeded) {
        self->m_results = std::move(*found);
        self->m_error.reset();
    } else {
        self->m_error = failure;
    }
    self->m_loading = false;
    emit self->stateChanged();
    if (succeeded) emit self->resultsChanged();
}

QCoro::Task<> SearchPage::openTask(int index) {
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
    search(m_query);
}

void SearchPage::open(int index) {
    spawn(openTask(index));
}

void SearchPage::close() {
    Navigator::instance()->pop();
}

void SearchPage::leave() {
    m_left = true;
}
