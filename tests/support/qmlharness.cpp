/*
 * Owns the one QML engine that tests build views with. The constructor refuses a second live
 * harness and registers the style and app types once per process. Thumbnail access is installed on
 * each new engine. create loads a module file by name, either at once or in stages inside a given
 * window. window() builds a shown ApplicationWindow around QML text. loadMain and showMain load
 * Main.qml as the program does, and findItem searches the item tree.
 */
#include "qmlharness.h"

#include "common/accessibility.h"
#include "common/thumbnailaccess.h"
#include "shell/apptypes.h"
#include "shell/screenopeners.h"
#include "shell/theme.h"

#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QTest>
#include <QtQuickControls2/QQuickStyle>

namespace testsupport {

namespace {

// Singletons registered from an instance serve one engine only.
bool g_alive = false;

QUrl viewUrl(const QString &name) {
    return QUrl(QStringLiteral("qrc:/qt/qml/Kiruno/%1.qml").arg(name));
}

} // namespace

QmlHarness::QmlHarness() {
    // g_alive is cleared only in the destructor, after the engine is gone.
    if (g_alive) qFatal("one QmlHarness at a time");
    g_alive = true;
    // The static initializer runs once per process, so later harnesses do not repeat the style and
    // type registrations; the style is set before any QML that uses controls is loaded.
    static const bool registered = [] {
        QQuickStyle::setStyle(QStringLiteral("Material"));
        registerAppTypes();
        installScreenOpeners();
        installAccessibilityFixes();
        return true;
    }();
    Q_UNUSED(registered);
    m_engine = std::make_unique<QQmlApplicationEngine>();
    installThumbnailAccess(m_engine.get());
}

QmlHarness::~QmlHarness() {
    // The engine is destroyed before the flag drops, so a new harness starts only once the old
    // engine and its singletons are gone.
    m_engine.reset();
    g_alive = false;
}

std::unique_ptr<QObject> QmlHarness::create(const QString &name, const QVariantMap &properties) {
    QQmlComponent component(m_engine.get(), viewUrl(name));
    std::unique_ptr<QObject> object(component.createWithInitialProperties(properties));
    if (!object) qWarning().noquote() << component.errorString();
    return object;
}

std::unique_ptr<QObject> QmlHarness::create(const QString &name, const QVariantMap &properties,
                                            QQuickWindow &window, QSize size) {
    window.resize(size);
    QQmlComponent component(m_engine.get(), viewUrl(name));
    // Staged creation lets initial properties and the window parent be set before completeCreate
    // finishes the object.
    std::unique_ptr<QObject> object(component.beginCreate(m_engine->rootContext()));
    if (!object) {
        qWarning().noquote() << component.errorString();
        return object;
    }
    component.setInitialProperties(object.get(), properties);
    if (auto *item = qobject_cast<QQuickItem *>(object.get())) {
        item->setParentItem(window.contentItem());
        item->setSize(size);
    } else if (!properties.contains(QStringLiteral("parent"))) {
        object->setProperty("parent", QVariant::fromValue(window.contentItem()));
    }
    component.completeCreate();
    return object;
}

std::unique_ptr<QQuickWindow> QmlHarness::window(const QByteArray &qml, QSize size) {
    QQmlComponent component(m_engine.get());
    // For a size of 400 by 300 the text reads "width: 400; height: 300", followed by the caller's
    // QML inside the window.
    component.setData("import QtQuick\nimport QtQuick.Controls\nimport Kiruno\n"
                      "ApplicationWindow { width: " +
                          QByteArray::number(size.width()) + "; height: " +
                          QByteArray::number(size.height()) + "; visible: true\n" + qml + "\n}",
                      viewUrl(QStringLiteral("TestHost")));
    std::unique_ptr<QObject> object(component.create());
    if (!object) qWarning().noquote() << component.errorString();
    // A root that is not a window is deleted by its unique_ptr when this returns none.
    if (!qobject_cast<QQuickWindow *>(object.get())) return {};
    std::unique_ptr<QQuickWindow> window(static_cast<QQuickWindow *>(object.release()));
    // A window that is not exposed in time is deleted and none is returned.
    if (!QTest::qWaitForWindowExposed(window.get())) return {};
    return window;
}

QQuickWindow *QmlHarness::loadMain() {
    m_engine->load(viewUrl(QStringLiteral("Main")));
    // No root objects means Main.qml failed to load.
    return m_engine->rootObjects().isEmpty()
               ? nullptr
               : qobject_cast<QQuickWindow *>(m_engine->rootObjects().constFirst());
}

QQuickWindow *QmlHarness::showMain(QSize size) {
    QQuickWindow *window = loadMain();
    if (!window) return nullptr;
    // An empty size keeps the size Main.qml gives itself.
    if (!size.isEmpty()) window->resize(size);
    // The colour is set before show(), so even the first frame has the theme's background.
    window->setColor(Theme::instance()->background());
    window->show();
    return window;
}

// The search is depth-first and checks root itself first; the first match along childItems wins.
QQuickItem *findItem(QQuickItem *root, const QString &objectName) {
    if (!root) return nullptr;
    if (root->objectName() == objectName) return root;
    for (QQuickItem *item : root->childItems())
        if (QQuickItem *found = findItem(item, objectName)) return found;
    return nullptr;
}

} // namespace testsupport
