#pragma once

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace httplib {
struct Request;
struct Response;
} // namespace httplib

namespace devserver {

// One API request as a handler sees it: decoded query, path captures, the caller.
struct Call {
    const httplib::Request &req;
    httplib::Response &res;
    QString path;
    QList<QPair<QString, QString>> query;
    QStringList captures; // ids taken from the URL path
    QString ip;
    QString username; // signed-in caller, empty for public endpoints
    QString sessionId;
    bool admin = false;

    Call(const httplib::Request &request, httplib::Response &response);

    QString queryValue(const QString &key) const;
    bool hasQuery(const QString &key) const;
    // The JSON object body; sends 400 and gives nothing when it is not one.
    std::optional<QJsonObject> json();

    void send(const QJsonObject &object, int status = 200);
    void fail(int status, const QString &code, const QString &text,
              const QJsonObject &extra = QJsonObject());

    static QList<QPair<QString, QString>> parseQuery(const QByteArray &raw);
};

} // namespace devserver
