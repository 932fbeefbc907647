/*
 * Turns activity events into the title, subtitle and failure flag of each ActivityList row, and
 * loads the events for ActivityTab. recordData answers the roles declared with the model; title
 * and subtitle are static, so they work on any event without a model. ActivityTab::load gets the
 * current API client and hands its adminActivity request to LoadState::run, with a callback that
 * fills the list; reload starts load without waiting for it.
 */
#include "admin/activitytab.h"

#include "apiclient.h"
#include "appsession.h"
#include "formatting.h"

#include <QHash>

#include <memory>
#include <utility>

QVariant ActivityList::recordData(const ActivityEvent &event, int role) const {
    switch (role) {
    case TitleRole:
        return title(event);
    case SubtitleRole:
        return subtitle(event);
    case FailedRole:
        // Only the action "login_failed" counts as failed.
        return event.action == QLatin1String("login_failed");
    default:
        return {};
    }
}

QHash<int, QByteArray> ActivityList::roleNames() const {
    return {{TitleRole, "title"}, {SubtitleRole, "subtitle"}, {FailedRole, "failed"}};
}

QString ActivityList::actionLabel(const QString &action) {
    // Built once, on the first call, and shared by every call after.
    static const QHash<QString, QString> labels{
        {QStringLiteral("setup"), QStringLiteral("Первичная настройка")},
        {QStringLiteral("login"), QStringLiteral("Вход")},
        {QStringLiteral("login_failed"), QStringLiteral("Неудачный вход")},
        {QStringLiteral("logout"), QStringLiteral("Выход / отключение")},
        {QStringLiteral("pair"), QStringLiteral("Подключено устройство")},
        {QStringLiteral("register"), QStringLiteral("Регистрация")},
        {QStringLiteral("upload"), QStringLiteral("Загрузка")},
        {QStringLiteral("mkdir"), QStringLiteral("Новая папка")},
        {QStringLiteral("rename"), QStringLiteral("Переименование")},
        {QStringLiteral("move"), QStringLiteral("Перемещение")},
        {QStringLiteral("copy"), QStringLiteral("Копирование")},
        {QStringLiteral("delete"), QStringLiteral("Удаление в корзину")},
        {QStringLiteral("restore"), QStringLiteral("Восстановление")},
        {QStringLiteral("purge"), QStringLiteral("Удаление навсегда")},
        {QStringLiteral("share_create"), QStringLiteral("Создана ссылка")},
        {QStringLiteral("share_delete"), QStringLiteral("Удалена ссылка")},
        {QStringLiteral("password_change"), QStringLiteral("Смена пароля")},
        {QStringLiteral("user_create"), QStringLiteral("Создан пользователь")},
        {QStringLiteral("user_update"), QStringLiteral("Изменён пользователь")},
        {QStringLiteral("user_delete"), QStringLiteral("Удалён пользователь")},
        {QStringLiteral("settings"), QStringLiteral("Изменены настройки")},
    };
    // An unknown code comes back unchanged: "foo" shows as "foo".
    return labels.value(action, action);
}

QString ActivityList::title(const ActivityEvent &event) {
    const QString label = actionLabel(event.action);
    // For example, action "rename" with detail "a.txt" gives "Переименование: a.txt"; with no
    // detail, only "Переименование".
    return event.detail.isEmpty() ? label : label + QStringLiteral(": ") + event.detail;
}

QString ActivityList::subtitle(const ActivityEvent &event) {
    const QString user = event.user.isEmpty() ? QStringLiteral("—") : event.user;
    return user + QStringLiteral(" · ") + event.ip + QStringLiteral(" · ") + fmtDate(event.time);
}

ActivityTab::ActivityTab(QObject *parent) : QObject(parent) {}

QCoro::Task<> ActivityTab::load() {
    const std::shared_ptr<ApiClient> api = AppSession::currentApi();
    // Without a signed-in client, neither the load state nor the list is touched.
    if (!api) co_return;
    QCoro::Task<LoadState::Outcome> loading =
        m_load.run(api->adminActivity(), [this](QList<ActivityEvent> events) {
            m_events.reset(std::move(events));
            return m_events.rowCount() == 0;
        });
    co_await std::move(loading);
}

void ActivityTab::reload() {
    // The task goes to spawn, since a void Q_INVOKABLE cannot return it to QML.
    spawn(load());
}
