#pragma once

#include <QLoggingCategory>

// The program's debug output, off unless logging rules (QT_LOGGING_RULES, a qtlogging.ini)
// turn it on: warnings and worse only by default. Never a secret in any of them.
Q_DECLARE_LOGGING_CATEGORY(lcNet)      // kiruno.network: requests that failed
Q_DECLARE_LOGGING_CATEGORY(lcAnswers)  // kiruno.network.answers: every answer as it arrives
Q_DECLARE_LOGGING_CATEGORY(lcUploads)  // kiruno.uploads: the upload queue
Q_DECLARE_LOGGING_CATEGORY(lcSession)  // kiruno.session: sign-in state, the credential store
Q_DECLARE_LOGGING_CATEGORY(lcPlatform) // kiruno.platform: the host's programs and services
