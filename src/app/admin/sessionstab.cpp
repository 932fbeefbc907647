#include "admin/sessionstab.h"

#include "apiclient.h"
#include "appsession.h"
#include "messenger.h"

#include <QPointer>

#include <exception>
#include <memory>
#include <utility>

SessionsTab::SessionsTab(QObject *parent) : QObject(parent) {}

QCoro::Task<> SessionsTab::load() {
    const std::shared_ptr<ApiClient> api = AppSession::currentApi();
    if (!api) co_return;
    QCoro::Task<LoadState::Outcome> loading =
        m_load.run(api->adminSessions(), [this](QList<DeviceSession> sessions) {
            m_sessions.reset(std::move(sessions));
            // An empty list shows no rows and no placeholder.
            return false;
        });
    co_await std::move(loading);
}

QCoro::Task<> SessionsTab::revoke(QString id) {
    const std::shared_ptr<ApiClient> api = AppSession::currentApi();
    if (!api) co_return;
    QPointer<SessionsTab> self(this);
    co_await api->adminRevokeSession(id);
    showSnack(QStringLiteral("Сеанс завершён"));
    if (self) co_await self->load();
}

void SessionsTab::reload() {
    spawn(load());
}

void SessionsTab::startRevoke(const QString &id) {
    spawn(revoke(id));
}
