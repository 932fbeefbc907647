#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

class ApiClient;

// The sign-in screen: a server address, then login and password or a pairing code.
// Failures stay on the screen as one error line.
class ConnectScreen : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString serverField READ serverField WRITE setServerField NOTIFY serverFieldChanged)
    Q_PROPERTY(QString loginField READ loginField WRITE setLoginField NOTIFY loginFieldChanged)
    Q_PROPERTY(
        QString passwordField READ passwordField WRITE setPasswordField NOTIFY passwordFieldChanged)
    Q_PROPERTY(QString codeField READ codeField WRITE setCodeField NOTIFY codeFieldChanged)
    Q_PROPERTY(bool pairMode READ pairMode WRITE setPairMode NOTIFY pairModeChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)

public:
    explicit ConnectScreen(QObject *parent = nullptr);

    const QString &serverField() const { return m_serverField; }
    const QString &loginField() const { return m_loginField; }
    const QString &passwordField() const { return m_passwordField; }
    const QString &codeField() const { return m_codeField; }
    bool pairMode() const { return m_pairMode; }
    bool busy() const { return m_busy; }
    const QString &error() const { return m_error; } // empty: none

    void setServerField(const QString &text);
    void setLoginField(const QString &text);
    void setPasswordField(const QString &text);
    void setCodeField(const QString &text);
    void setPairMode(bool pairMode);

    // A client for the typed address once the server answers as set up; null (and the error
    // line set) for an empty address. Throws ApiException.
    QCoro::Task<std::shared_ptr<ApiClient>> checkServer(QString text);
    // One attempt: check the server, sign in, hand the result to the session.
    QCoro::Task<> connect();
    // The form QML calls; ignored while an attempt runs.
    Q_INVOKABLE void startConnect();

signals:
    void serverFieldChanged();
    void loginFieldChanged();
    void passwordFieldChanged();
    void codeFieldChanged();
    void pairModeChanged();
    void busyChanged();
    void errorChanged();

private:
    void setBusy(bool busy);
    void setError(const QString &error);

    QString m_serverField;
    QString m_loginField;
    QString m_passwordField;
    QString m_codeField;
    bool m_pairMode = false;
    bool m_busy = false;
    QString m_error;
};
