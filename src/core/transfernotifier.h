#pragma once

#include "uploadmanager.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

// What a desktop notification says about finished transfers.
struct TransferNotice {
    QString title;
    QString body;
};

// The notice for a burst of uploads that ended: uploaded and failed are counts of files,
// name is the file's name when exactly one file was uploaded and none failed.
TransferNotice uploadsEndedNotice(int uploaded, int failed, const QString &name = {});
// The notice for one download that ended by itself (not cancelled).
TransferNotice downloadEndedNotice(const QString &name, bool ok);

// Tells the user, when they are looking elsewhere, that transfers have ended: once when the
// last upload of a burst ends (a burst runs from the queue becoming busy to it becoming idle
// again) and once per download. Sign-out, which empties the queue, ends a burst silently,
// and so does a burst whose every upload was cancelled.
class TransferNotifier : public QObject {
    Q_OBJECT

public:
    explicit TransferNotifier(UploadManager *uploads, QObject *parent = nullptr);

    // The one the program installed; none in tests that do not need it.
    static TransferNotifier *current();
    static void setCurrent(TransferNotifier *notifier);

    // Whether the user is looking at the program right now; no notice is given then.
    // Without one, the user is never looking.
    void setAttended(std::function<bool()> attended) { m_attended = std::move(attended); }

    // A download ended on its own: written completely (ok) or failed.
    void downloadEnded(const QString &name, bool ok);

signals:
    void notice(const QString &title, const QString &body);

private:
    void tell(const TransferNotice &told);
    void joined(const UploadTaskPtr &task);
    void countsChanged();
    void tasksGone();

    QPointer<UploadManager> m_uploads;
    std::function<bool()> m_attended;
    // Tasks seen queued or running since the queue became busy.
    QHash<quint64, UploadTaskPtr> m_burst;
    bool m_busy = false;
};
