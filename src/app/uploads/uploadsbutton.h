#pragma once

#include "common/notifythrottle.h"
#include "uploads/uploadlist.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The app-bar action that shows whether uploads are running and how far, and opens the
// uploads screen.
class UploadsButton : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // There are tasks to show; without any the button takes no space.
    Q_PROPERTY(bool visible READ visible NOTIFY changed)
    // Something is queued or running: the ring instead of the finished cloud.
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)

public:
    explicit UploadsButton(QObject *parent = nullptr);

    bool visible() const;
    bool busy() const;
    double progress() const;

    Q_INVOKABLE void open();

signals:
    void changed();

private:
    // The queue's figures are read when asked; their notifications are spaced out.
    NotifyThrottle m_throttle{[this] { emit changed(); }, UploadList::kNotifyMs};
};
