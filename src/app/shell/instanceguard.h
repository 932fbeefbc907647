#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QLocalServer;

// Keeps the program to one running instance per user. The first start listens on a local
// socket; a later start finds it, asks it to come forward and steps aside. A socket left
// behind by a run that crashed answers nobody and is taken over.
class InstanceGuard : public QObject {
    Q_OBJECT

public:
    // serverName: a local socket name (a plain name, or on Unix an absolute path).
    explicit InstanceGuard(QString serverName, QObject *parent = nullptr);
    ~InstanceGuard() override;

    // True when this process is the first: it now listens for later starts. False when
    // another instance runs and has been asked to come forward; beforeHandOver runs just
    // before it is asked. Never blocks for long: a busy first instance is still reached.
    bool claim(const std::function<void()> &beforeHandOver = {});

    const QString &serverName() const { return m_name; }
    // The lock that lets one start at a time decide.
    QString lockPath() const;

signals:
    // A later start asked this instance to come forward.
    void activationRequested();

private:
    bool handOver(const std::function<void()> &beforeHandOver);
    void listen();
    void accept();

    QString m_name;
    QLocalServer *m_server = nullptr;
};
