/*
 * Gives the shared sessions screen the user's own devices: it opens as a full screen, its list
 * comes from mySessions, and ending one revokes it by id.
 */
#include "account/mysessionspage.h"

#include "apiclient.h"
#include "interaction.h"

MySessionsPage::MySessionsPage(QObject *parent) : SessionsScreen(parent) {}

QCoro::Task<> MySessionsPage::openMySessions() {
    co_await Interaction::present(Interaction::Presentation::Screen,
                                  QStringLiteral("MySessionsPageView"), {});
}

QCoro::Task<QList<DeviceSession>> MySessionsPage::fetch(ApiClient &api) const {
    return api.mySessions();
}

QCoro::Task<> MySessionsPage::end(ApiClient &api, const QString &id) const {
    return api.revokeMySession(id);
}
