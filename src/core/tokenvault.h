#pragma once

#include <QString>
#include <QCoro/QCoroTask>

#include <optional>

// Where the bearer token rests between runs: the OS credential store, keyed by the
// server address. Never the preferences file.
class TokenVault {
public:
    virtual ~TokenVault() = default;
    virtual QCoro::Task<std::optional<QString>> read(QString server) = 0;
    // Returns false when the token could only be kept for this run.
    virtual QCoro::Task<bool> write(QString server, QString token) = 0;
    virtual QCoro::Task<> remove(QString server) = 0;
};
