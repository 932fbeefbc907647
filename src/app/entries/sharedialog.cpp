/*
 * Backs a QML dialog that lists, creates, copies and deletes the public links of one entry. The
 * entry arrives as a variant map through setEntry, and the title and explanation texts are derived
 * from it. load() fetches the links into m_links, with m_load tracking progress. create() and
 * remove() change links on the server and then call load() again. QML starts these coroutines
 * through the start* wrappers, and they never throw. The days and password properties hold the
 * form input that create() reads, and busy blocks a second create while one is running.
 */
#include "entries/sharedialog.h"

#include "apiclient.h"
#include "appsession.h"
#include "async.h"
#include "common/entryvariant.h"
#include "interaction.h"
#include "messenger.h"

#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QPointer>

#include <utility>

namespace {

// Does nothing when the application has no clipboard.
void toClipboard(const QString &text) {
    if (QClipboard *clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
}

// One day as a fixed 86,400,000 ms; it is a qint64, so multiplying it by an int day count cannot
// overflow int.
constexpr qint64 kDayMs = 24LL * 60 * 60 * 1000;

} // namespace

ShareDialog::ShareDialog(QObject *parent) : QObject(parent) {}

// The entry reaches the view as the same variant map that entry() produces, under the key "entry".
QCoro::Task<> ShareDialog::showFor(Entry entry) {
    const QVariantMap properties{{QStringLiteral("entry"), entryToVariant(entry)}};
    QCoro::Task<QVariant> shown = Interaction::present(
        Interaction::Presentation::Dialog, QStringLiteral("ShareDialogView"), properties);
    co_await std::move(shown);
}

QVariantMap ShareDialog::entry() const {
    return entryToVariant(m_entry);
}

// The entry is stored as given, with no equality check, so title and explanation are re-read on
// every set.
void ShareDialog::setEntry(const QVariantMap &entry) {
    m_entry = entryFromVariant(entry);
    emit entryChanged();
}

QString ShareDialog::title() const {
    // Wraps the name in guillemets; an empty name gives «».
    return QStringLiteral("Ссылка на «") + m_entry.name + QStringLiteral("»");
}

QString ShareDialog::explanation() const {
    // Only the noun changes with the entry kind: the folder word for directories and the file word
    // otherwise.
    return QStringLiteral("По ссылке ") +
           (m_entry.dir ? QStringLiteral("папку") : QStringLiteral("файл")) +
           QStringLiteral(" сможет открыть и скачать любой человек — входить в Кируно не нужно.");
}

// Setters emit only on a real change, so repeated writes from QML cause no extra notifications.
void ShareDialog::setDays(int days) {
    if (days == m_days) return;
    m_days = days;
    emit daysChanged();
}

void ShareDialog::setPassword(const QString &password) {
    if (password == m_password) return;
    m_password = password;
    emit passwordChanged();
}

void ShareDialog::setBusy(bool busy) {
    if (busy == m_busy) return;
    m_busy = busy;
    emit busyChanged();
}

// The value 0 is the choice with no lifetime; create() treats every value below 1 that way.
QVariantList ShareDialog::lifetimes() {
    const auto choice = [](int days, const QString &text) {
        return QVariantMap{{QStringLiteral("value"), days}, {QStringLiteral("text"), text}};
    };
    return {choice(0, QStringLiteral("бессрочно")), choice(1, QStringLiteral("1 день")),
            choice(7, QStringLiteral("7 дней")), choice(30, QStringLiteral("30 дней"))};
}

QCoro::Task<> ShareDialog::load() {
    const std::shared_ptr<ApiClient> api = AppSession::currentApi();
    if (!api) co_return;
    QPointer<ShareDialog> self(this);
    QCoro::Task<LoadState::Outcome> loading =
        m_load.run(api->shares(m_entry.path), [this](QList<ShareLink> links) {
            m_links.reset(std::move(links));
            emit linksChanged();
            return m_links.rowCount() == 0;
        });
    const LoadState::Outcome outcome = co_await std::move(loading);
    if (!outcome.failure) co_return;
    // A dialog, not a list screen: the failure goes to the message bar (even when the dialog
    // has closed meanwhile) and no list stays.
    showSnack(*outcome.failure, true);
    // The cleared list must not be touched once the dialog is gone, and it is not cleared when the
    // outcome was not applied.
    if (!self || !outcome.applied) co_return;
    m_links.reset({});
    emit linksChanged();
}

QCoro::Task<> ShareDialog::create() {
    std::shared_ptr<ApiClient> api = AppSession::currentApi();
    // The busy check keeps a double tap from creating two links.
    if (!api || m_busy) co_return;
    QPointer<ShareDialog> self(this);
    setBusy(true);
    // A fixed duration, not calendar days: a day is always 24 hours here.
    const QDateTime expiresAt =
        m_days < 1 ? QDateTime() : QDateTime::currentDateTime().addMSecs(m_days * kDayMs);
    // Path and password are copied before the first await, so edits made while the request runs do
    // not change it.
    const QString path = m_entry.path;
    const QString password = m_password;
    try {
        auto call = api->createShare(path, expiresAt, password);
        const ShareLink link = co_await std::move(call);
        toClipboard(link.url);
        showSnack(QStringLiteral("Ссылка создана и скопирована"));
        // The clipboard and the message still happen after the dialog closes, but its fields and
        // list are touched only while it exists.
        if (self) {
            setPassword(QString());
            auto reload = load();
            co_await std::move(reload);
        }
    } catch (const std::exception &e) {
        showError(e);
    }
    // Busy is reset on both success and failure, so the button unlocks again after an error.
    if (self) setBusy(false);
}

// Unlike create(), this has no busy guard, so several deletions can run at once.
QCoro::Task<> ShareDialog::remove(QString id) {
    std::shared_ptr<ApiClient> api = AppSession::currentApi();
    if (!api) co_return;
    QPointer<ShareDialog> self(this);
    try {
        auto call = api->deleteShare(id);
        co_await std::move(call);
        if (self) {
            auto reload = load();
            co_await std::move(reload);
        }
    } catch (const std::exception &e) {
        showError(e);
    }
}

// These fire-and-forget wrappers let QML start the coroutines without awaiting them.
void ShareDialog::startLoad() {
    spawn(load());
}

void ShareDialog::startCreate() {
    spawn(create());
}

void ShareDialog::startRemove(const QString &id) {
    spawn(remove(id));
}

void ShareDialog::copy(const QString &url) {
    toClipboard(url);
    showSnack(QStringLiteral("Ссылка скопирована"));
}
