#pragma once

// Exposes the process-wide objects (AppSession, Messenger, Navigator, UploadManager) to QML
// as singletons of the module "Kiruno". Call after AppSession::setInstance, before loading QML.
void registerAppTypes();
