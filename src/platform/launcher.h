#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

namespace platform {

// Starts program with arguments and completes when it exits, whatever its exit code.
// Throws ApiException (status 0, code "io") when it cannot be started.
QCoro::Task<> launch(QString program, QStringList arguments);

} // namespace platform
