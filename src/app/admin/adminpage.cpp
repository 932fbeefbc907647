/*
 * Keeps the index of the shown administration tab and opens the screen. tabs and tabViews are
 * parallel lists, so one index picks a label and its view; setCurrent keeps the index within them
 * and signals only on change.
 */
#include "admin/adminpage.h"

#include "async.h"
#include "interaction.h"

AdminPage::AdminPage(QObject *parent) : QObject(parent) {}

QStringList AdminPage::tabs() {
    return {QStringLiteral("Обзор"), QStringLiteral("Пользователи"), QStringLiteral("Настройки"),
            QStringLiteral("Журнал"), QStringLiteral("Устройства")};
}

QStringList AdminPage::tabViews() {
    return {QStringLiteral("OverviewTabView"), QStringLiteral("UsersTabView"),
            QStringLiteral("SettingsTabView"), QStringLiteral("ActivityTabView"),
            QStringLiteral("SessionsTabView")};
}

void AdminPage::setCurrent(int index) {
    // An index out of range, or the one already shown, is ignored without a signal.
    if (index < 0 || index >= tabs().size() || index == m_current) return;
    m_current = index;
    emit currentChanged();
}

void AdminPage::next() {
    setCurrent((m_current + 1) % int(tabs().size()));
}

void AdminPage::previous() {
    const int n = int(tabs().size());
    // Adding n keeps the sum non-negative: with 5 tabs and tab 0 shown, (0 + 5 - 1) % 5 = 4, the
    // last tab.
    setCurrent((m_current + n - 1) % n);
}

QCoro::Task<> AdminPage::openAdmin() {
    QCoro::Task<QVariant> shown = Interaction::present(Interaction::Presentation::Screen,
                                                       QStringLiteral("AdminPageView"), {});
    co_await std::move(shown);
}

void AdminPage::show() {
    spawn(openAdmin());
}
