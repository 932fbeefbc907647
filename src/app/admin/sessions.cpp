/*
 * AdminSessionList is a flat list model of every device session on the server; Sessions loads it
 * and ends sessions. revoke asks the server to end one session and reports a failure through
 * Messenger. On success it shows a notice and loads the whole list again instead of removing the
 * row locally. reload and revokeSession are the QML entry points, and each spawns its task.
 */
#include "admin/sessions.h"

#include "apiclient.h"
#include "appsession.h"
#include "formatting.h"
#include "messenger.h"

#include <QPointer>

#include <exception>
#include <memory>
#include <utility>

int AdminSessionList::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_sessions.size());
}

QVariant AdminSessionList::data(const QModelIndex &index, int role) const {
    // checkIndex refuses child and out-of-range indexes, so at() below stays in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const DeviceSession &session = m_sessions.at(index.row());
    switch (role) {
    case IdRole:
        return session.id;
    case TitleRole:
        return title(session);
    case SubtitleRole:
        return subtitle(session);
    case WebRole:
        // Only the exact client "web" is true.
        return session.client == QLatin1String("web");
    case CurrentRole:
        return session.current;
    default:
        return {};
    }
}

QHash<int, QByteArray> AdminSessionList::roleNames() const {
    return {{IdRole, "sessionId"},
            {TitleRole, "title"},
            {SubtitleRole, "subtitle"},
            {WebRole, "web"},
            {CurrentRole, "current"}};
}

void AdminSessionList::reset(QList<DeviceSession> sessions) {
    // A full reset: views drop every row and read the list again.
    beginResetModel();
    m_sessions = std::move(sessions);
    endResetModel();
}

int AdminSessionList::rowOf(const QString &id) const {
    for (qsizetype i = 0; i < m_sessions.size(); ++i)
        if (m_sessions.at(i).id == id) return int(i);
    return -1;
}

QString AdminSessionList::idAt(int row) const {
    return row >= 0 && row < m_sessions.size() ? m_sessions.at(row).id : QString();
}

QString AdminSessionList::title(const DeviceSession &session) {
    QString text = session.username + QStringLiteral(" — ") + session.device;
    if (session.current) text += QStringLiteral(" (это устройство)");
    return text;
}

QString AdminSessionList::subtitle(const DeviceSession &session) {
    return (session.ip.isEmpty() ? QStringLiteral("—") : session.ip) +
           QStringLiteral(" · активность ") +
           (session.lastSeen.isValid() ? fmtShortDate(session.lastSeen) : QString());
}

Sessions::Sessions(QObject *parent) : QObject(parent) {}

QCoro::Task<> Sessions::load() {
    const std::shared_ptr<ApiClient> api = AppSession::currentApi();
    // Without a signed-in client, nothing is sent.
    if (!api) co_return;
    QCoro::Task<LoadState::Outcome> loading =
        m_load.run(api->adminSessions(), [this](QList<DeviceSession> sessions) {
            m_sessions.reset(std::move(sessions));
            // An empty list shows no rows and no placeholder.
            return false;
        });
    co_await std::move(loading);
}

QCoro::Task<> Sessions::revoke(QString id) {
    const std::shared_ptr<ApiClient> api = AppSession::currentApi();
    if (!api) co_return;
    // The object may be destroyed while the request is pending, and the QPointer tells the code
    // after the await whether it still exists.
    QPointer<Sessions> self(this);
    bool done = false;
    try {
        co_await api->adminRevokeSession(id);
        // Set only when the request completed without throwing.
        done = true;
    } catch (const std::exception &e) {
        Messenger::instance()->showError(e);
    }
    // After a failure, the error is already shown and the list is not reloaded.
    if (!done) co_return;
    Messenger::instance()->showSnack(QStringLiteral("Сеанс завершён"));
    // The notice comes from the Messenger singleton, so it shows even if the tab has gone; the
    // reload needs the tab.
    if (self) co_await self->load();
}

void Sessions::reload() {
    spawn(load());
}

void Sessions::revokeSession(const QString &id) {
    spawn(revoke(id));
}
