#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// The per-user key-value store: one JSON object in one file, read once, written whole
// through an atomic replace after every change, so a crash never leaves a torn file.
// Holds texts and booleans only; secrets never go here (see TokenVault).
class PreferencesStore {
public:
    explicit PreferencesStore(QString filePath);

    const QString &filePath() const { return m_filePath; }
    std::optional<QString> getString(const QString &key) const;
    std::optional<bool> getBool(const QString &key) const;
    QString getString(const QString &key, const QString &fallback) const {
        return getString(key).value_or(fallback);
    }
    bool getBool(const QString &key, bool fallback) const {
        return getBool(key).value_or(fallback);
    }
    // Each returns whether the file was written; on failure the value stays in memory for
    // this run and one line starting "Error saving preferences to disk: " goes to the debug
    // console.
    bool setString(const QString &key, const QString &value);
    bool setBool(const QString &key, bool value);
    bool remove(const QString &key);
    // The same, the file written on a thread of its own: for what a gesture changes (a
    // folder's order, grid or list), as a flush of the disk behind other writes can take
    // a second and the window would stand still meanwhile. Writes land in the order made;
    // a failure is reported as above.
    void setStringSoon(const QString &key, const QString &value);
    void setBoolSoon(const QString &key, bool value);
    // Returns once every write the *Soon setters began is done.
    static void waitForWrites();

private:
    bool save();
    void saveSoon();

    QString m_filePath;
    QJsonObject m_entries; // keys carry the store's own prefix
};
