#include "messenger.h"

#include "apiexception.h"

Messenger *Messenger::instance() {
    // Lives until the process ends; QML holds it as a singleton.
    static Messenger *const messenger = new Messenger;
    return messenger;
}

void Messenger::showSnack(const QString &text, bool error) {
    emit snack(text, error, error ? kErrorMs : kSnackMs);
}

void Messenger::showError(const std::exception &error) {
    if (const auto *api = dynamic_cast<const ApiException *>(&error))
        showSnack(api->message(), true);
    else
        showSnack(QString::fromUtf8(error.what()), true);
}

void showSnack(const QString &text, bool error) {
    Messenger::instance()->showSnack(text, error);
}

void showError(const std::exception &error) {
    Messenger::instance()->showError(error);
}
