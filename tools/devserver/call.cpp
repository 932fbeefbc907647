/*
 * Wraps one httplib request and its response for the handlers. The constructor takes the path,
 * query and client address, json parses the body, and send or fail write the JSON answer.
 */
#include "call.h"

#include <QJsonDocument>
#include <QUrl>

#include <httplib.h>

namespace devserver {

Call::Call(const httplib::Request &request, httplib::Response &response)
    : req(request), res(response) {
    path = QString::fromStdString(request.path);
    // The query is parsed from the raw target after the first ?, so keys keep their order and
    // their duplicates.
    const auto q = request.target.find('?');
    if (q != std::string::npos)
        query = parseQuery(QByteArray::fromStdString(request.target.substr(q + 1)));
    ip = QString::fromStdString(request.remote_addr);
}

QString Call::queryValue(const QString &key) const {
    // Returns the value of the first matching key; an absent key gives an empty string, and
    // hasQuery tells that apart from an empty value.
    for (const auto &[k, v] : query)
        if (k == key) return v;
    return {};
}

bool Call::hasQuery(const QString &key) const {
    for (const auto &[k, v] : query)
        if (k == key) return true;
    return false;
}

std::optional<QJsonObject> Call::json() {
    QJsonParseError error{};
    const auto doc = QJsonDocument::fromJson(QByteArray::fromStdString(req.body), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        fail(400, "bad_request", "Неверный запрос");
        return std::nullopt;
    }
    return doc.object();
}

void Call::send(const QJsonObject &object, int status) {
    res.status = status;
    res.set_content(QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString(),
                    "application/json; charset=utf-8");
}

void Call::fail(int status, const QString &code, const QString &text, const QJsonObject &extra) {
    QJsonObject body = extra;
    // error and code are inserted after extra is copied, so they overwrite members of the same
    // name.
    body.insert("error", text);
    body.insert("code", code);
    send(body, status);
}

QList<QPair<QString, QString>> Call::parseQuery(const QByteArray &raw) {
    QList<QPair<QString, QString>> out;
    for (const QByteArray &pair : raw.split('&')) {
        if (pair.isEmpty()) continue;
        const int eq = pair.indexOf('=');
        QByteArray key = eq < 0 ? pair : pair.left(eq);
        QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        // Plus becomes a space before percent-decoding, so %2B still decodes to a plus: q=a+b%2Bc
        // gives q and "a b+c".
        key.replace('+', ' ');
        value.replace('+', ' ');
        out.append({QString::fromUtf8(QByteArray::fromPercentEncoding(key)),
                    QString::fromUtf8(QByteArray::fromPercentEncoding(value))});
    }
    return out;
}

} // namespace devserver
