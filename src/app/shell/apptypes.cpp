#include "shell/apptypes.h"

#include "appsession.h"
#include "messenger.h"
#include "navigator.h"
#include "uploadmanager.h"

#include <QtQml/qqml.h>

void registerAppTypes() {
    static const char *const uri = "Kiruno";
    // A QML singleton must exist before its registration; the session is set up by the caller.
    if (AppSession *session = AppSession::instance())
        qmlRegisterSingletonInstance(uri, 1, 0, "AppSession", session);
    qmlRegisterSingletonInstance(uri, 1, 0, "Messenger", Messenger::instance());
    qmlRegisterSingletonInstance(uri, 1, 0, "Navigator", Navigator::instance());
    qmlRegisterSingletonInstance(uri, 1, 0, "UploadManager", UploadManager::instance());
}
