#pragma once

#include <QJsonObject>
#include <QString>

#include <exception>
#include <optional>

// The one error type of server calls. message is Russian and ready to show.
class ApiException : public std::exception {
public:
    ApiException(int status, QString code, QString message,
                 std::optional<QJsonObject> body = std::nullopt);

    int status() const { return m_status; }
    const QString &code() const { return m_code; }
    const QString &message() const { return m_message; }
    const std::optional<QJsonObject> &body() const { return m_body; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    int m_status;
    QString m_code;
    QString m_message;
    std::optional<QJsonObject> m_body;
    QByteArray m_what;
};
