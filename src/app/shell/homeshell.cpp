/*
 * Keeps three things for the five sections: which one is selected, which have been visited, and a
 * key per section that the view uses as the identity of that section's page. select updates all
 * three and emits changed, and destinations gives the fixed labels and icon names. The shell also
 * watches the application state and asks the session to refresh each time the app becomes active
 * again.
 */
#include "shell/homeshell.h"

#include "appsession.h"

#include <QGuiApplication>
#include <QVariantMap>

HomeShell::HomeShell(QObject *parent)
    : QObject(parent), m_visited(kSections, false), m_pageKeys(kSections, 0),
      m_appState(QGuiApplication::applicationState()) {
    // The first section is shown at start, so its page exists from the outset.
    m_visited[0] = true;
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QObject::connect(app, &QGuiApplication::applicationStateChanged, this,
                         &HomeShell::onApplicationStateChanged);
}

bool HomeShell::isVisited(int index) const {
    // An out-of-range index reads as not visited; pageKey likewise answers 0 for it.
    return index >= 0 && index < kSections && m_visited[index];
}

int HomeShell::pageKey(int index) const {
    return index >= 0 && index < kSections ? m_pageKeys[index] : 0;
}

QVariantList HomeShell::visitedList() const {
    QVariantList list;
    for (bool v : m_visited)
        list << v;
    return list;
}

QVariantList HomeShell::pageKeyList() const {
    QVariantList list;
    for (int k : m_pageKeys)
        list << k;
    return list;
}

QVariantList HomeShell::destinations() {
    struct Dest {
        const char *label;
        const char *icon;
        const char *selectedIcon;
    };
    // One entry per section, in index order; the array's size ties it to kSections.
    static const Dest dests[kSections] = {
        {"Файлы", "folder", "folder-filled"},   {"Фото", "photo-library", "photo-library-filled"},
        {"Последние", "history", "history"},    {"Корзина", "trash", "trash-filled"},
        {"Профиль", "person", "person-filled"},
    };
    QVariantList list;
    for (const Dest &d : dests) {
        list << QVariantMap{{QStringLiteral("label"), QString::fromUtf8(d.label)},
                            {QStringLiteral("icon"), QString::fromLatin1(d.icon)},
                            {QStringLiteral("selectedIcon"), QString::fromLatin1(d.selectedIcon)}};
    }
    return list;
}

void HomeShell::select(int index) {
    if (index < 0 || index >= kSections) return;
    // The drive root keeps its selection and scroll position when tapped again.
    if (index == m_selectedIndex && index != 0) m_pageKeys[index] = m_nextKey++;
    m_selectedIndex = index;
    m_visited[index] = true;
    emit changed();
}

void HomeShell::onApplicationStateChanged(Qt::ApplicationState state) {
    // Only a move into Active from another state counts, so a repeated Active notice does not
    // refresh a second time.
    const bool resumed = state == Qt::ApplicationActive && m_appState != Qt::ApplicationActive;
    m_appState = state;
    if (!resumed) return;
    if (AppSession *session = AppSession::instance()) session->startRefresh();
}
