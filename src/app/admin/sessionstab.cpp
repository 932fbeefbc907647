/*
 * Plugs the administrator's requests into SessionsScreen: listing every session on the server and
 * revoking one by id.
 */
#include "admin/sessionstab.h"

#include "apiclient.h"

SessionsTab::SessionsTab(QObject *parent) : SessionsScreen(parent) {}

QCoro::Task<QList<DeviceSession>> SessionsTab::fetch(ApiClient &api) const {
    return api.adminSessions();
}

QCoro::Task<> SessionsTab::end(ApiClient &api, const QString &id) const {
    return api.adminRevokeSession(id);
}
