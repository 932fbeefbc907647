#pragma once

#include "uploads/uploadlist.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The uploads screen: every upload with its progress and status, and cancel, retry and
// clear. Keeps nothing of its own: each change of the queue is read again in full.
class UploadsPage : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool showClear READ showClear NOTIFY changed)
    Q_PROPERTY(bool showBar READ showBar NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(bool empty READ empty NOTIFY changed)
    Q_PROPERTY(UploadList *rows READ rows CONSTANT)

public:
    explicit UploadsPage(QObject *parent = nullptr);

    QString title() const { return m_title; }
    // A finished, failed or cancelled task is there to clear.
    bool showClear() const { return m_showClear; }
    // The overall bar under the header, while anything is queued or running.
    bool showBar() const { return m_showBar; }
    double progress() const { return m_progress; }
    bool empty() const { return m_rows.rowCount() == 0; }
    UploadList *rows() { return &m_rows; }

    Q_INVOKABLE void clear();
    Q_INVOKABLE void cancel(quint64 taskId);
    Q_INVOKABLE void retry(quint64 taskId);
    Q_INVOKABLE void back();

signals:
    void changed();

private:
    void rebuild();

    UploadList m_rows;
    QString m_title;
    bool m_showClear = false;
    bool m_showBar = false;
    double m_progress = 0;
};
