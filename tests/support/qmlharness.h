#pragma once

#include <QByteArray>
#include <QObject>
#include <QQuickItem>
#include <QSize>
#include <QString>
#include <QVariantMap>

#include <memory>

class QQmlApplicationEngine;
class QQuickWindow;

namespace testsupport {

// The module's views as the program shows them: Material style, the app's types and the one
// engine of the process, with thumbnail access. Make it after the session is installed (the
// session becomes a QML singleton) and drop it before the session goes.
class QmlHarness {
public:
    QmlHarness();
    ~QmlHarness();
    QmlHarness(const QmlHarness &) = delete;
    QmlHarness &operator=(const QmlHarness &) = delete;

    QQmlApplicationEngine *engine() const { return m_engine.get(); }

    // A file of the module by name ("FolderPageView"), or none after a warning with the errors.
    std::unique_ptr<QObject> create(const QString &name, const QVariantMap &properties = {});
    // The same made inside window, both of size, as views are in the program; a dialog gets
    // the window as its parent. The window is not shown.
    std::unique_ptr<QObject> create(const QString &name, const QVariantMap &properties,
                                    QQuickWindow &window, QSize size);
    // A shown ApplicationWindow of size holding qml (which may use QtQuick, QtQuick.Controls
    // and Kiruno), once exposed; none when it fails.
    std::unique_ptr<QQuickWindow> window(const QByteArray &qml, QSize size);
    // Main.qml loaded into the engine as the program loads it: its window, not yet shown.
    QQuickWindow *loadMain();
    // The same shown as the program shows it, in the theme's background from the first frame;
    // of size unless that is empty.
    QQuickWindow *showMain(QSize size);

private:
    std::unique_ptr<QQmlApplicationEngine> m_engine;
};

// The descendant of root (by QObject parenthood) with this object name.
template <typename T = QQuickItem> T *child(QObject *root, const QString &objectName) {
    return root ? root->findChild<T *>(objectName) : nullptr;
}

// The item with this object name along the item tree, which also reaches items a Repeater or
// a popup made without a QObject parent of ours.
QQuickItem *findItem(QQuickItem *root, const QString &objectName);

} // namespace testsupport
