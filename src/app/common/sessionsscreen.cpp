#include "common/sessionsscreen.h"

#include "apiclient.h"
#include "appsession.h"
#include "async.h"
#include "messenger.h"

#include <QPointer>

#include <utility>

QCoro::Task<> SessionsScreen::load() {
    const std::shared_ptr<ApiClient> api = AppSession::currentApi();
    if (!api) co_return;
    QCoro::Task<LoadState::Outcome> loading =
        m_load.run(fetch(*api), [this](QList<DeviceSession> sessions) {
            m_items.reset(std::move(sessions));
            // An empty list is shown as one: no rows, no placeholder.
            return false;
        });
    co_await std::move(loading);
}

QCoro::Task<> SessionsScreen::revoke(QString id) {
    // The session in use ends with signing out, never from a list.
    const DeviceSession *session = m_items.find(id);
    if (!session || session->current) co_return;
    const std::shared_ptr<ApiClient> api = AppSession::currentApi();
    if (!api) co_return;
    QPointer<SessionsScreen> self(this);
    const QString ended = endedText();
    co_await end(*api, id);
    showSnack(ended);
    if (!self) co_return;
    // Gone on the server: a failed reload must not keep showing it.
    m_items.remove(id);
    co_await load();
}

void SessionsScreen::reload() {
    spawn(load());
}

void SessionsScreen::startRevoke(const QString &id) {
    spawn(revoke(id));
}
