#pragma once

#include <QMetaObject>
#include <QPointF>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

// Pressing controls of a loaded view in tests.
namespace testsupport {

// Rows and buttons of a list move while it lays out; press them through their signal.
inline void press(QQuickItem *control) {
    QVERIFY(control);
    QVERIFY(control->isVisible());
    QMetaObject::invokeMethod(control, "clicked");
}

// A real mouse click in the middle of item.
inline void click(QQuickItem *item) {
    QVERIFY(item);
    QVERIFY(item->isVisible());
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(item->window(), Qt::LeftButton, {}, centre.toPoint());
}

} // namespace testsupport
