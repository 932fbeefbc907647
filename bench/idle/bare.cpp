// The reference of the idle benchmark: a bare Material window of the same size, with a label,
// in a program that links Qt alone. --trim: the heap trimmed at rest as the program does.
#include "idlememory.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

int main(int argc, char **argv) {
    QGuiApplication application(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QQmlApplicationEngine engine;
    engine.loadData("import QtQuick\nimport QtQuick.Controls\nApplicationWindow { width: " +
                    QByteArray::number(idlememory::kWidth) + "; height: " +
                    QByteArray::number(idlememory::kHeight) +
                    "; visible: true; Label { text: \"Kiruno\" } }");
    if (engine.rootObjects().isEmpty()) return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    if (!window || !QTest::qWaitForWindowExposed(window)) return 1;
    if (application.arguments().contains(QStringLiteral("--trim"))) {
        QTest::qWait(1000);
        engine.collectGarbage();
        QCoreApplication::processEvents();
        engine.trimComponentCache();
        window->releaseResources();
#if defined(__GLIBC__)
        malloc_trim(0);
#endif
    }
    return idlememory::settleAndReport(idlememory::kSettleMs);
}
