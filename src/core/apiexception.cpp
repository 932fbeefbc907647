/*
 * Builds the server-call error and keeps the UTF-8 bytes of its message for what().
 */
#include "apiexception.h"

ApiException::ApiException(int status, QString code, QString message,
                           std::optional<QJsonObject> body)
    : m_status(status), m_code(std::move(code)), m_message(std::move(message)),
      m_body(std::move(body)), m_what(m_message.toUtf8()) {}
