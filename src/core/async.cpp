#include "async.h"

#include "apiexception.h"
#include "messenger.h"

#include <utility>

QString errorText(const std::exception &error) {
    if (const auto *api = dynamic_cast<const ApiException *>(&error)) return api->message();
    return QString::fromUtf8(error.what());
}

namespace {

QCoro::Task<> guarded(QCoro::Task<> task, std::function<void(const QString &)> onFailure) {
    // No co_await inside a catch block: the text is kept and reported after it.
    QString failure;
    bool failed = false;
    try {
        co_await std::move(task);
    } catch (const std::exception &e) {
        failure = errorText(e);
        failed = true;
    } catch (...) {
        failed = true;
    }
    if (failed && onFailure) onFailure(failure);
}

void showFailure(const QString &failure) {
    if (!failure.isEmpty()) showError(failure);
}

} // namespace

void spawn(QCoro::Task<> task) {
    spawn(std::move(task), showFailure);
}

QCoro::Task<> reported(QCoro::Task<> task) {
    return guarded(std::move(task), showFailure);
}

void spawn(QCoro::Task<> task, std::function<void(const QString &)> onFailure) {
    // The wrapper starts at once and owns the task; dropping its handle detaches it.
    guarded(std::move(task), std::move(onFailure));
}
