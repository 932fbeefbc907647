#pragma once

#include <QList>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The signed-in main window: five sections behind a rail (wide) or a bottom bar (narrow).
// A section's page is made on its first visit and then kept; re-selecting the shown section
// (other than the first) makes it anew.
class HomeShell : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY changed)
    // Per section: whether its page exists.
    Q_PROPERTY(QVariantList visited READ visitedList NOTIFY changed)
    // Per section: the identity of its page; a new value means a new page.
    Q_PROPERTY(QVariantList pageKeys READ pageKeyList NOTIFY changed)
    // Per section: {label, icon, selectedIcon}, icons named as in assets/icons.
    Q_PROPERTY(QVariantList destinations READ destinations CONSTANT)

public:
    static constexpr int kSections = 5;
    static constexpr qreal kRailMinWidth = 720;

    explicit HomeShell(QObject *parent = nullptr);

    int selectedIndex() const { return m_selectedIndex; }
    Q_INVOKABLE bool isVisited(int index) const;
    Q_INVOKABLE int pageKey(int index) const;
    QVariantList visitedList() const;
    QVariantList pageKeyList() const;
    static QVariantList destinations();

    Q_INVOKABLE void select(int index);
    Q_INVOKABLE static bool useRail(qreal width) { return width >= kRailMinWidth; }

signals:
    void changed();

private:
    void onApplicationStateChanged(Qt::ApplicationState state);

    int m_selectedIndex = 0;
    QList<bool> m_visited;
    QList<int> m_pageKeys;
    int m_nextKey = 1;
    Qt::ApplicationState m_appState;
};
