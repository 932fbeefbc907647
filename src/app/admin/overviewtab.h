#pragma once

#include "adminstats.h"
#include "common/loadstate.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The first tab of the administration screen: the server's disk, counts of what it holds,
// its network addresses and facts about its computer, from one statistics answer.
class OverviewTab : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(LoadState *loadState READ loadState CONSTANT)
    // Bytes as doubles for the storage bar (QML integers stop at 2^31).
    Q_PROPERTY(double diskUsed READ diskUsed NOTIFY statsChanged)
    Q_PROPERTY(double diskTotal READ diskTotal NOTIFY statsChanged)
    Q_PROPERTY(QString diskCaption READ diskCaption NOTIFY statsChanged)
    // The six tiles in order: {value, label}.
    Q_PROPERTY(QVariantList counters READ counters NOTIFY statsChanged)
    Q_PROPERTY(QStringList urls READ urls NOTIFY statsChanged)
    // The server's facts in order: {label, value}.
    Q_PROPERTY(QVariantList facts READ facts NOTIFY statsChanged)

public:
    explicit OverviewTab(QObject *parent = nullptr);

    LoadState *loadState() { return &m_load; }
    const AdminStats &stats() const { return m_stats; }
    double diskUsed() const { return double(m_stats.diskTotal() - m_stats.diskFree()); }
    double diskTotal() const { return double(m_stats.diskTotal()); }
    QString diskCaption() const { return diskCaption(m_stats); }
    QVariantList counters() const { return counters(m_stats); }
    QStringList urls() const { return m_stats.urls(); }
    QVariantList facts() const { return facts(m_stats); }

    static QString diskCaption(const AdminStats &stats);
    static QVariantList counters(const AdminStats &stats);
    // "<host> (<os>/<arch>, <n> ядро|ядра|ядер)"
    static QString computerLine(const AdminStats &stats);
    static QVariantList facts(const AdminStats &stats);

    QCoro::Task<> load();
    Q_INVOKABLE void reload();
    // Puts the address on the clipboard and says so.
    Q_INVOKABLE void copyAddress(const QString &url);

signals:
    void statsChanged();

private:
    LoadState m_load;
    AdminStats m_stats;
};
