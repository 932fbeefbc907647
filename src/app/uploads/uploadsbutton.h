#pragma once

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

    bool visible() const { return m_visible; }
    bool busy() const { return m_busy; }
    double progress() const { return m_progress; }

    Q_INVOKABLE void open();

signals:
    void changed();

private:
    void rebuild();

    bool m_visible = false;
    bool m_busy = false;
    double m_progress = 0;
};
