#pragma once

#include "entry.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

// The modal download of one entry into a local file: progress, cancel, and an answer
// whether the file was written completely. A removed dialog stops its download at the
// next piece (or the transport's next cancel check) and the partial file is deleted.
class DownloadDialog : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantMap entry READ entry WRITE setEntry NOTIFY changed)
    Q_PROPERTY(QString target READ target WRITE setTarget NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(qint64 received READ received NOTIFY progressChanged)
    Q_PROPERTY(qint64 total READ total NOTIFY progressChanged)
    Q_PROPERTY(bool indeterminate READ indeterminate NOTIFY progressChanged)
    Q_PROPERTY(double fraction READ fraction NOTIFY progressChanged)
    Q_PROPERTY(QString sizeText READ sizeText NOTIFY progressChanged)
    Q_PROPERTY(bool cancelled READ cancelled NOTIFY changed)
    Q_PROPERTY(bool finished READ finished NOTIFY changed)

public:
    // Shown progress is refreshed at most once per this many milliseconds.
    static constexpr qint64 kRefreshMs = 120;

    explicit DownloadDialog(QObject *parent = nullptr);
    ~DownloadDialog() override;

    QVariantMap entry() const { return m_entryMap; }
    void setEntry(const QVariantMap &entry);
    QString target() const { return m_target; }
    void setTarget(const QString &target);
    QString name() const { return m_entry.name; }
    qint64 received() const { return m_received; }
    qint64 total() const { return m_total; }
    bool indeterminate() const { return m_total == 0; }
    double fraction() const;
    QString sizeText() const;
    bool cancelled() const { return m_flag->cancelled; }
    bool finished() const { return m_finished; }

    // Milliseconds of a monotonic clock; tests replace it to see the throttle.
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }

    // Runs the download once; true when the file was written completely. Emits done.
    QCoro::Task<bool> run();
    // Opens the modal dialog writing entry to the local file target: true when the file was
    // written completely.
    static QCoro::Task<bool> showFor(Entry entry, QString target);
    Q_INVOKABLE void start();
    Q_INVOKABLE void cancel();

signals:
    void changed();
    void progressChanged();
    // Once, when the download has ended.
    void done(bool ok);

private:
    struct Flag {
        bool cancelled = false;
    };

    void showProgress(qint64 received, qint64 total);
    void finish(bool ok);

    Entry m_entry;
    QVariantMap m_entryMap;
    QString m_target;
    qint64 m_received = 0;
    qint64 m_total = 0;
    std::optional<qint64> m_lastRefresh;
    bool m_started = false;
    bool m_finished = false;
    // Shared with the running download, which outlives a removed dialog.
    std::shared_ptr<Flag> m_flag = std::make_shared<Flag>();
    std::function<qint64()> m_clock;
};
