#include "account/mysessionspage.h"

#include "apiclient.h"
#include "appsession.h"
#include "async.h"
#include "interaction.h"
#include "messenger.h"

#include <QPointer>

#include <exception>
#include <memory>
#include <utility>

MySessionsPage::MySessionsPage(QObject *parent) : QObject(parent) {}

QCoro::Task<> MySessionsPage::openMySessions() {
    co_await Interaction::present(Interaction::Presentation::Screen,
                                  QStringLiteral("MySessionsPageView"), {});
}

QCoro::Task<> MySessionsPage::load() {
    const std::shared_ptr<ApiClient> api = AppSession::currentApi();
    if (!api) co_return;
    QCoro::Task<LoadState::Outcome> loading =
        m_load.run(api->mySessions(), [this](QList<DeviceSession> sessions) {
            m_items.reset(std::move(sessions));
            // An empty list is shown as one: no rows, no placeholder.
            return false;
        });
    co_await std::move(loading);
}

QCoro::Task<> MySessionsPage::revoke(QString id) {
    // The session in use ends with signing out, never from this list.
    const DeviceSession *session = m_items.find(id);
    if (!session || session->current) co_return;
    const std::shared_ptr<ApiClient> api = AppSession::currentApi();
    if (!api) co_return;
    QPointer<MySessionsPage> self(this);
    auto call = api->revokeMySession(id);
    co_await std::move(call);
    showSnack(QStringLiteral("Устройство отключено"));
    if (!self) co_return;
    // Gone on the server: a failed reload must not keep showing it.
    m_items.remove(id);
    auto reload = load();
    co_await std::move(reload);
}

void MySessionsPage::reload() {
    spawn(load());
}

void MySessionsPage::startRevoke(const QString &id) {
    spawn(revoke(id));
}
