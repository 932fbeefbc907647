#pragma once

#include "common/notifythrottle.h"
#include "uploads/uploadlist.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The uploads screen: every upload with its progress and status, and cancel, retry and
// clear. The header's figures are the queue's own running counts, read when asked; a queue
// of many small files changes them far more often than a screen can show, so changed() is
// spaced out.
class UploadsPage : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool showClear READ showClear NOTIFY changed)
    Q_PROPERTY(bool showBar READ showBar NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(bool empty READ empty NOTIFY changed)
    Q_PROPERTY(bool showPause READ showPause NOTIFY changed)
    Q_PROPERTY(bool paused READ paused NOTIFY changed)
    Q_PROPERTY(UploadList *rows READ rows CONSTANT)

public:
    explicit UploadsPage(QObject *parent = nullptr);

    // Pushes the screen; completes when it has closed.
    static QCoro::Task<> openUploads();

    QString title() const;
    // A finished, failed or cancelled task is there to clear.
    bool showClear() const;
    // The overall bar under the header, while anything is queued or running.
    bool showBar() const;
    double progress() const;
    bool empty() const { return m_rows.rowCount() == 0; }
    UploadList *rows() { return &m_rows; }
    // The pause button, while anything is unfinished; it reads "Продолжить" while paused.
    bool showPause() const;
    bool paused() const;

    Q_INVOKABLE void clear();
    Q_INVOKABLE void togglePause();
    Q_INVOKABLE void cancel(quint64 taskId);
    Q_INVOKABLE void retry(quint64 taskId);
    Q_INVOKABLE void back();

signals:
    void changed();

private:
    UploadList m_rows;
    // Five times a second at most: each notification redraws the header, and a fast queue
    // would otherwise have the window draw a frame every 100 ms for figures nobody reads
    // that fast.
    NotifyThrottle m_throttle{[this] { emit changed(); }, UploadList::kNotifyMs};
};
