#include "logcategories.h"

// QtWarningMsg: debug and info lines stay off by default, while rules can still enable them.
Q_LOGGING_CATEGORY(lcNet, "kiruno.network", QtWarningMsg)
Q_LOGGING_CATEGORY(lcAnswers, "kiruno.network.answers", QtWarningMsg)
Q_LOGGING_CATEGORY(lcUploads, "kiruno.uploads", QtWarningMsg)
Q_LOGGING_CATEGORY(lcSession, "kiruno.session", QtWarningMsg)
Q_LOGGING_CATEGORY(lcPlatform, "kiruno.platform", QtWarningMsg)
