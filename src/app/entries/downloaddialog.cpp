/*
 * Runs one download for a dialog view: QML sets entry and target and calls start, and run streams
 * the file through the API client, throttles progress updates and deletes the partial file on
 * failure. Cancellation is a flag shared by shared_ptr between the dialog and the running
 * download, so the destructor setting it still stops a download that outlives the dialog. finish
 * emits done at most once; showFor presents the view and turns its answer into a boolean.
 */
#include "entries/downloaddialog.h"

#include "apiexception.h"
#include "appsession.h"
#include "async.h"
#include "common/entryvariant.h"
#include "formatting.h"
#include "interaction.h"
#include "messenger.h"
#include "transfernotifier.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPointer>

#include <algorithm>

namespace {

qint64 monotonicMs() {
    // One clock, started on the first call and shared by every dialog; only differences between
    // its readings matter.
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

} // namespace

DownloadDialog::DownloadDialog(QObject *parent) : QObject(parent), m_clock(&monotonicMs) {}

DownloadDialog::~DownloadDialog() {
    // The running download's isCanceled reads this same flag and so sees the dialog go.
    m_flag->cancelled = true;
}

void DownloadDialog::setEntry(const QVariantMap &entry) {
    m_entryMap = entry;
    m_entry = entryFromVariant(entry);
    emit changed();
}

void DownloadDialog::setTarget(const QString &target) {
    if (target == m_target) return;
    m_target = target;
    emit changed();
}

double DownloadDialog::fraction() const {
    // An unknown total (0) gives 0; the ratio is clamped, so 150 received of 100 shows 1.0.
    if (m_total <= 0) return 0;
    return std::clamp(double(m_received) / double(m_total), 0.0, 1.0);
}

QString DownloadDialog::sizeText() const {
    // With the total unknown only the received size is shown.
    if (m_total == 0) return fmtSize(m_received);
    return fmtSize(m_received) + QStringLiteral(" из ") + fmtSize(m_total);
}

void DownloadDialog::start() {
    spawn(run());
}

void DownloadDialog::cancel() {
    // Only the first cancel notifies; the download notices it through the flag.
    if (m_flag->cancelled) return;
    m_flag->cancelled = true;
    emit changed();
}

QCoro::Task<bool> DownloadDialog::showFor(Entry entry, QString target) {
    const QVariantMap properties{{QStringLiteral("entry"), entryToVariant(entry)},
                                 {QStringLiteral("target"), target}};
    QCoro::Task<QVariant> shown = Interaction::present(
        Interaction::Presentation::Dialog, QStringLiteral("DownloadDialogView"), properties);
    const QVariant answer = co_await std::move(shown);
    // A non-boolean answer, such as an empty variant, reads as false.
    co_return answer.toBool();
}

QCoro::Task<bool> DownloadDialog::run() {
    // A second run returns false at once and leaves the first untouched.
    if (m_started) co_return false;
    m_started = true;
    QPointer<DownloadDialog> self(this);
    const std::shared_ptr<Flag> flag = m_flag;
    const std::shared_ptr<ApiClient> api = AppSession::currentApi();
    // No API client: the dialog ends as failed and the notifier hears nothing.
    if (!api) {
        finish(false);
        co_return false;
    }
    const QString target = m_target;
    const QString path = m_entry.path;
    const QString name = m_entry.name;

    // Progress reaches the dialog only while it exists.
    std::function<void(qint64, qint64)> onProgress = [self](qint64 received, qint64 total) {
        if (self) self->showProgress(received, total);
    };
    std::function<bool()> isCanceled = [flag] { return flag->cancelled; };
    bool ok = false;
    std::optional<ApiException> failure;
    std::optional<QString> otherFailure;
    try {
        auto download = api->downloadTo(path, target, std::move(onProgress), std::move(isCanceled));
        co_await std::move(download);
        ok = true;
    } catch (const ApiException &e) {
        failure = e;
    } catch (const std::exception &e) {
        otherFailure = errorText(e);
    }
    // Any failure deletes the target file; a cancel code is not shown as an error.
    if (!ok) {
        QFile::remove(target);
        if (failure && failure->code() != QLatin1String("canceled"))
            showError(*failure);
        else if (otherFailure)
            showError(*otherFailure);
    }
    // A download the user stopped, or whose dialog went away, is nothing to tell.
    const bool stopped =
        flag->cancelled || (failure && failure->code() == QLatin1String("canceled"));
    if (!stopped)
        if (TransferNotifier *notifier = TransferNotifier::current())
            notifier->downloadEnded(name, ok);
    // finish only if the dialog still exists.
    if (self) self->finish(ok);
    co_return ok;
}

void DownloadDialog::showProgress(qint64 received, qint64 total) {
    const qint64 now = m_clock();
    // With kRefreshMs at 120, calls at 0, 50 and 130 ms show the first and third; the first call
    // always shows, since m_lastRefresh starts empty.
    if (m_lastRefresh && now - *m_lastRefresh < kRefreshMs) return;
    m_lastRefresh = now;
    m_received = received;
    m_total = total;
    emit progressChanged();
}

void DownloadDialog::finish(bool ok) {
    // done is emitted at most once.
    if (m_finished) return;
    m_finished = true;
    emit changed();
    emit done(ok);
}
