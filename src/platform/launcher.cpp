#include "launcher.h"

#include "apiexception.h"
#include "logcategories.h"

#include <QCoro/QCoroSignal>
#include <QProcess>

#include <memory>

namespace platform {

namespace {

// QProcess's own stateChanged carries a private tag that QCoro's signal awaiter cannot
// bind; this passes the change on as a plain signal.
class StateRelay : public QObject {
    Q_OBJECT
public:
    explicit StateRelay(QProcess *process) {
        connect(process, &QProcess::stateChanged, this, &StateRelay::changed);
    }
signals:
    void changed();
};

} // namespace

QCoro::Task<> launch(QString program, QStringList arguments) {
    // Held by the frame: a launcher that never exits keeps only its own process object.
    const auto process = std::make_unique<QProcess>();
    process->setProgram(program);
    process->setArguments(arguments);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    bool failedToStart = false;
    QObject::connect(process.get(), &QProcess::errorOccurred, process.get(),
                     [&failedToStart](QProcess::ProcessError error) {
                         failedToStart = failedToStart || error == QProcess::FailedToStart;
                     });
    StateRelay relay(process.get());
    process->start(QIODevice::ReadOnly);
    // The state is read before every wait: the change may already have happened.
    while (process->state() != QProcess::NotRunning)
        co_await qCoro(&relay, &StateRelay::changed);
    if (failedToStart) {
        qCDebug(lcPlatform) << program << "not started:" << process->errorString();
        throw ApiException(0, QStringLiteral("io"),
                           QStringLiteral("Не удалось запустить программу «%1».").arg(program));
    }
}

} // namespace platform

#include "launcher.moc"
