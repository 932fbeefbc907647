/*
 * Backs the sign-in form. The field setters store text and signal only on a real change.
 * startConnect launches one coroutine attempt unless one is already running. connect copies the
 * fields and validates the address through checkServer, which normalises it, applies ApiClient's
 * address rules and asks the server for its info. It then pairs or logs in and passes the client
 * and result to AppSession::signIn. Any std::exception along the way becomes the error line
 * through errorText, and busy is true for the whole attempt.
 */
#include "connect/connectscreen.h"

#include "apiclient.h"
#include "apiexception.h"
#include "appsession.h"
#include "async.h"
#include "httptransport.h"
#include "loginresult.h"
#include "paths.h"
#include "serverinfo.h"

#include <QPointer>

#include <optional>

ConnectScreen::ConnectScreen(QObject *parent) : QObject(parent) {
    // The address field opens with the session's last server, if there is a session.
    if (const AppSession *session = AppSession::instance()) m_serverField = session->lastServer();
}

// Like every setter here, it returns early on an equal value, so writing the same text from QML
// emits no signal.
void ConnectScreen::setServerField(const QString &text) {
    if (text == m_serverField) return;
    m_serverField = text;
    emit serverFieldChanged();
}

void ConnectScreen::setLoginField(const QString &text) {
    if (text == m_loginField) return;
    m_loginField = text;
    emit loginFieldChanged();
}

void ConnectScreen::setPasswordField(const QString &text) {
    if (text == m_passwordField) return;
    m_passwordField = text;
    emit passwordFieldChanged();
}

void ConnectScreen::setCodeField(const QString &text) {
    if (text == m_codeField) return;
    m_codeField = text;
    emit codeFieldChanged();
}

void ConnectScreen::setPairMode(bool pairMode) {
    if (pairMode == m_pairMode) return;
    m_pairMode = pairMode;
    emit pairModeChanged();
}

void ConnectScreen::setBusy(bool busy) {
    if (busy == m_busy) return;
    m_busy = busy;
    emit busyChanged();
}

void ConnectScreen::setError(const QString &error) {
    if (error == m_error) return;
    m_error = error;
    emit errorChanged();
}

// text is taken by value, so the coroutine keeps its own copy across the co_await.
QCoro::Task<std::shared_ptr<ApiClient>> ConnectScreen::checkServer(QString text) {
    const QString server = ApiClient::normalizeServer(text);
    // An address that normalises to empty is reported on the error line without an exception.
    // connect reads the null client as "stop without signing in".
    if (server.isEmpty()) {
        setError(QStringLiteral("Введите адрес сервера, например 192.168.1.10:8080"));
        co_return std::shared_ptr<ApiClient>();
    }
    if (const QString refused = ApiClient::addressError(server); !refused.isEmpty()) {
        setError(refused);
        co_return std::shared_ptr<ApiClient>();
    }
    // Each check builds a fresh client with its own transport. It lives on only if sign-in goes
    // through.
    auto client = std::make_shared<ApiClient>(server, std::make_shared<HttpTransport>());
    const ServerInfo info = co_await client->info();
    // A server that answers but is still in setup is refused by throwing. connect catches it and
    // shows its text through errorText.
    if (info.setup) {
        throw ApiException(0, QStringLiteral("setup"),
                           QStringLiteral("Сервер ещё не настроен. Откройте ") + server +
                               QStringLiteral(" в браузере на компьютере и пройдите мастер "
                                              "настройки."));
    }
    co_return client;
}

QCoro::Task<> ConnectScreen::connect() {
    // The QPointer becomes null if the screen is destroyed during a wait. It is checked before any
    // member is touched after the last co_await.
    QPointer<ConnectScreen> self(this);
    // busy is raised before the first co_await, so startConnect ignores a second call made while
    // this attempt waits.
    setBusy(true);
    setError(QString());
    // Everything the attempt needs is copied first: the screen may go away at any wait.
    const QString server = m_serverField;
    const bool pairMode = m_pairMode;
    const QString code = m_codeField.trimmed();
    const QString login = m_loginField.trimmed();
    const QString password = m_passwordField;
    // The message is held here rather than set in the catch, because the screen may already be
    // gone. It is applied only after self is checked.
    std::optional<QString> failure;
    try {
        std::shared_ptr<ApiClient> client = co_await checkServer(server);
        if (client) {
            // Two plain statements: GCC 12 mishandles a co_await inside a ?: expression.
            LoginResult result;
            if (pairMode)
                result = co_await client->pair(code, deviceName());
            else
                result = co_await client->login(login, password, deviceName());
            // Without a session instance the attempt ends with no sign-in and no error line.
            if (AppSession *session = AppSession::instance())
                co_await session->signIn(client, std::move(result));
        }
    } catch (const std::exception &e) {
        failure = errorText(e);
    }
    if (!self) co_return;
    if (failure) setError(*failure);
    // busy drops only after the error is set, so the form never shows idle without its error.
    setBusy(false);
}

void ConnectScreen::startConnect() {
    if (m_busy) return;
    // spawn starts the task without awaiting it; connect reports through the error and busy
    // properties instead.
    spawn(connect());
}
