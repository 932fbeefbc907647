#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// The administration screen: five tabs, each loading its own data when shown.
class AdminPage : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList tabs READ tabs CONSTANT)
    // The views of the tabs, in the order of their labels.
    Q_PROPERTY(QStringList tabViews READ tabViews CONSTANT)
    Q_PROPERTY(int current READ current WRITE setCurrent NOTIFY currentChanged)

public:
    explicit AdminPage(QObject *parent = nullptr);

    static QStringList tabs();
    static QStringList tabViews();
    int current() const { return m_current; }
    void setCurrent(int index);

    // The next or previous tab, round the ends (Ctrl+Tab, Ctrl+Shift+Tab).
    Q_INVOKABLE void next();
    Q_INVOKABLE void previous();

    // Pushes the screen; completes when it has closed.
    static QCoro::Task<> openAdmin();
    Q_INVOKABLE static void show();

signals:
    void currentChanged();

private:
    int m_current = 0;
};
