/*
 * Keeps the server settings form as text fields plus a ServerSettings for the switches, loaded
 * from and saved to the server. load fills the fields and records the exact default quota in
 * bytes. save turns the fields back into settings, sends them, adopts the stored copy on success,
 * then refreshes the app session. A count of quota edits decides whether save sends the exact
 * loaded bytes or the parsed field text, because the field shows the quota rounded.
 */
#include "admin/settingstab.h"

#include "admin/adminquota.h"
#include "apiclient.h"
#include "appsession.h"
#include "async.h"
#include "messenger.h"

#include <QPointer>

#include <exception>
#include <memory>
#include <optional>
#include <utility>

SettingsTab::SettingsTab(QObject *parent) : QObject(parent) {}

void SettingsTab::setServerName(const QString &text) {
    if (text == m_name) return;
    m_name = text;
    emit fieldsChanged();
}

void SettingsTab::setPublicUrl(const QString &text) {
    if (text == m_url) return;
    m_url = text;
    emit fieldsChanged();
}

void SettingsTab::setQuota(const QString &text) {
    // The count goes up before the equality check, so any write counts as an edit, even one with
    // the same text.
    ++m_quotaEdits;
    if (text == m_quota) return;
    m_quota = text;
    emit fieldsChanged();
}

QString SettingsTab::quotaError() const {
    return AdminQuota::error(m_quota);
}

void SettingsTab::setTrashDays(const QString &text) {
    if (text == m_days) return;
    m_days = text;
    emit fieldsChanged();
}

void SettingsTab::setSharing(bool on) {
    // The switches write straight into m_settings, so the next save sends them and the next load
    // overwrites them.
    if (on == m_settings.sharing) return;
    m_settings.sharing = on;
    emit switchesChanged();
}

void SettingsTab::setWebdav(bool on) {
    if (on == m_settings.webdav) return;
    m_settings.webdav = on;
    emit switchesChanged();
}

void SettingsTab::setRegistration(bool on) {
    if (on == m_settings.registration) return;
    m_settings.registration = on;
    emit switchesChanged();
}

void SettingsTab::setBusy(bool busy) {
    if (busy == m_busy) return;
    m_busy = busy;
    emit busyChanged();
}

QCoro::Task<> SettingsTab::load() {
    const std::shared_ptr<ApiClient> api = AppSession::currentApi();
    if (!api) co_return;
    QCoro::Task<LoadState::Outcome> loading =
        m_load.run(api->adminSettings(), [this](ServerSettings s) {
            m_name = s.serverName;
            m_url = s.publicUrl;
            m_quota = AdminQuota::fieldText(s.defaultQuota);
            // Every edit made so far now counts as shown, so save sends m_shownQuotaBytes until
            // the field is written again.
            m_quotaEditsShown = m_quotaEdits;
            m_shownQuotaBytes = s.defaultQuota;
            m_days = QString::number(s.trashDays);
            m_settings = std::move(s);
            emit fieldsChanged();
            emit switchesChanged();
            return false;
        });
    co_await std::move(loading);
}

QCoro::Task<bool> SettingsTab::save() {
    const std::shared_ptr<ApiClient> api = AppSession::currentApi();
    // Refused before the first successful load or while a save is still running; the result is
    // false.
    if (!api || !m_load.loaded() || m_busy) co_return false;
    // Unedited, the default quota goes back to the byte: the field shows it rounded.
    const quint64 edits = m_quotaEdits;
    // Example: 1300000000 bytes shows as "1.2". Unedited, save sends 1300000000; after any edit,
    // parse("1.2") gives round(1.2 × 1073741824) = 1288490189.
    const std::optional<qint64> quota = edits != m_quotaEditsShown
                                            ? AdminQuota::parse(m_quota)
                                            : std::optional<qint64>(m_shownQuotaBytes);
    // parse refuses infinity, not-a-number and amounts too large for a byte count.
    if (!quota) co_return false; // the field says why
    m_settings.serverName = m_name.trimmed();
    m_settings.publicUrl = m_url.trimmed();
    m_settings.defaultQuota = *quota;
    // Text that is not a whole number becomes 30 days.
    m_settings.trashDays = AdminQuota::parseDays(m_days);
    QPointer<SettingsTab> self(this);
    // Busy makes the check above refuse a second save until this one ends.
    setBusy(true);
    std::optional<ServerSettings> stored;
    try {
        stored = co_await api->adminSaveSettings(m_settings);
    } catch (const std::exception &e) {
        showError(e);
    }
    // A failure clears busy only if the tab still exists; the error is already shown.
    if (!stored) {
        if (self) self->setBusy(false);
        co_return false;
    }
    showSnack(QStringLiteral("Настройки сохранены"));
    // If the tab has gone, the save still counts as stored.
    if (!self) co_return true;
    self->m_settings = *stored;
    // Edits typed while the save ran are not in the stored quota.
    self->m_quotaEditsShown = edits;
    self->m_shownQuotaBytes = stored->defaultQuota;
    // Only the switches are signalled; the text fields keep what was typed.
    emit self->switchesChanged();
    self->setBusy(false);
    // The profile and the share gate read the server's name and switches from the session.
    try {
        // A failed refresh shows an error, but the settings are already stored, so the result
        // stays true.
        if (AppSession *session = AppSession::instance()) co_await session->refresh();
    } catch (const std::exception &e) {
        showError(e);
    }
    co_return true;
}

void SettingsTab::reload() {
    spawn(load());
}

void SettingsTab::submit() {
    spawn(save());
}
