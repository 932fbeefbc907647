/*
 * Defines the session logging category that the header declares for other files.
 */
#include "sessionlog.h"

Q_LOGGING_CATEGORY(lcSession, "kiruno.session")
