#pragma once

#include <QLoggingCategory>

// Debug output of the session: sign-in state and the credential store. Never a secret.
Q_DECLARE_LOGGING_CATEGORY(lcSession)
