#include "preferencesstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>
#include <QtDebug>

namespace {

const QString kPrefix = QStringLiteral("kiruno.");

} // namespace

PreferencesStore::PreferencesStore(QString filePath) : m_filePath(std::move(filePath)) {
    QFile file(m_filePath);
    if (!file.open(QIODevice::ReadOnly)) return;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    if (doc.isObject()) m_entries = doc.object();
}

std::optional<QString> PreferencesStore::getString(const QString &key) const {
    const QJsonValue value = m_entries.value(kPrefix + key);
    if (!value.isString()) return std::nullopt;
    return value.toString();
}

std::optional<bool> PreferencesStore::getBool(const QString &key) const {
    const QJsonValue value = m_entries.value(kPrefix + key);
    if (!value.isBool()) return std::nullopt;
    return value.toBool();
}

bool PreferencesStore::setString(const QString &key, const QString &value) {
    m_entries.insert(kPrefix + key, value);
    return save();
}

bool PreferencesStore::setBool(const QString &key, bool value) {
    m_entries.insert(kPrefix + key, value);
    return save();
}

bool PreferencesStore::remove(const QString &key) {
    m_entries.remove(kPrefix + key);
    return save();
}

bool PreferencesStore::save() {
    const auto fail = [](const QString &reason) {
        qWarning("Error saving preferences to disk: %s", qUtf8Printable(reason));
        return false;
    };
    const QString folder = QFileInfo(m_filePath).absolutePath();
    if (!QDir().mkpath(folder)) return fail(QStringLiteral("cannot create folder ") + folder);
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly)) return fail(file.errorString());
    file.write(QJsonDocument(m_entries).toJson(QJsonDocument::Indented));
    if (!file.commit()) return fail(file.errorString());
    return true;
}
