#include "common/accessibility.h"

#include <QAccessible>
#include <QMetaMethod>
#include <QMetaObject>
#include <QMetaProperty>
#include <QObject>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QtQml/qqml.h>

namespace {

// The attached "Accessible" object of item, made when it is still missing. Its class is
// private to Qt, so it is found by name and used through its signals and properties.
QObject *accessibleOf(QObject *item) {
    const auto find = [item]() -> QObject * {
        for (QObject *child : item->children())
            if (qstrcmp(child->metaObject()->className(), "QQuickAccessibleAttached") == 0)
                return child;
        return nullptr;
    };
    if (QObject *found = find()) return found;
    // Resolving an attached property through the item's imports creates the object.
    if (QQmlContext *context = qmlContext(item))
        QQmlProperty(item, QStringLiteral("Accessible.name"), context).read();
    return find();
}

// The change signal of an object's property.
QMetaMethod notifierOf(const QObject *object, const char *property) {
    const QMetaObject *meta = object->metaObject();
    return meta->property(meta->indexOfProperty(property)).notifySignal();
}

class Relay : public QObject {
    Q_OBJECT
public:
    static Relay *instance() {
        static Relay relay;
        return &relay;
    }

public slots:
    // The Press action of a button: what a click does (a checkable button changes its state
    // first), never on a disabled or hidden one.
    void press() {
        auto *item = qobject_cast<QQuickItem *>(sender() ? sender()->parent() : nullptr);
        if (!item || !item->isEnabled() || !item->isVisible()) return;
        const bool checked = item->property("checked").toBool();
        if (item->property("checkable").toBool() &&
            !(checked && item->property("autoExclusive").toBool())) {
            item->setProperty("checked", !checked);
            QMetaObject::invokeMethod(item, "toggled");
        }
        QMetaObject::invokeMethod(item, "clicked");
    }

    void masked();

    void keepName() {
        QObject *attached = sender();
        if (attached && attached->property("passwordEdit").toBool())
            attached->setProperty("passwordEdit", false);
    }
};

// What a screen reader reads as a text field's text. Qt Quick hands out the field's `text`,
// the typed password included, unless the item offers a `textDocument`, which it reads
// instead. A hidden TextEdit holding the field's displayText (its mask while it masks, its
// text otherwise) offers one in the field's place.
class ShownText : public QObject {
    Q_OBJECT
public:
    static void attach(QObject *field) {
        if (field->findChild<ShownText *>(QString(), Qt::FindDirectChildrenOnly)) return;
        QQmlEngine *engine = qmlEngine(field);
        if (!engine) return;
        QQmlComponent component(engine);
        component.setData(
            "import QtQuick\nTextEdit { visible: false; textFormat: TextEdit.PlainText }", QUrl());
        QObject *mirror = component.create();
        if (!mirror) return;
        QQmlEngine::setObjectOwnership(mirror, QQmlEngine::CppOwnership);
        auto *shown = new ShownText(field, mirror);
        QObject::connect(field, notifierOf(field, "displayText"), shown,
                         shown->metaObject()->method(shown->metaObject()->indexOfSlot("sync()")));
        shown->sync();
        field->setProperty("textDocument", mirror->property("textDocument"));
    }

public slots:
    void sync() {
        const QString text = parent()->property("displayText").toString();
        if (m_mirror->property("text").toString() != text) m_mirror->setProperty("text", text);
    }

private:
    ShownText(QObject *field, QObject *mirror) : QObject(field), m_mirror(mirror) {
        mirror->setParent(this);
    }

    QObject *m_mirror;
};

void Relay::masked() {
    QObject *field = sender();
    if (field && field->property("echoMode").toInt() != 0) ShownText::attach(field);
}

void givePress(QObject *button) {
    if (QObject *attached = accessibleOf(button))
        QObject::connect(attached, SIGNAL(pressAction()), Relay::instance(), SLOT(press()),
                         Qt::UniqueConnection);
}

void keepPasswordName(QObject *field) {
    // A field that masks now or later keeps its typed text out of a screen reader's reach.
    if (field->property("echoMode").toInt() != 0)
        ShownText::attach(field);
    else
        QObject::connect(field, notifierOf(field, "echoMode"), Relay::instance(),
                         Relay::instance()->metaObject()->method(
                             Relay::instance()->metaObject()->indexOfSlot("masked()")),
                         Qt::UniqueConnection);
    QObject *attached = accessibleOf(field);
    if (!attached) return;
    QObject::connect(attached, SIGNAL(passwordEditChanged(bool)), Relay::instance(),
                     SLOT(keepName()), Qt::UniqueConnection);
    attached->setProperty("passwordEdit", false);
}

// A menu or sheet that takes the keyboard is named by its popup's `title` (Qt 6.4 names only
// dialogs so; a popup takes no Accessible of its own).
void namePopup(QObject *popupItem) {
    QObject *popup = popupItem->parent();
    const QString title = popup ? popup->property("title").toString() : QString();
    if (title.isEmpty()) return;
    if (QObject *attached = accessibleOf(popupItem)) attached->setProperty("name", title);
}

// Asked for every class of an object, most derived first, before Qt Quick's own factory
// answers for QQuickItem; it only prepares the object and leaves the interface to Qt.
QAccessibleInterface *prepare(const QString &className, QObject *object) {
    if (className == QLatin1String("QQuickAbstractButton"))
        givePress(object);
    else if (className == QLatin1String("QQuickTextField"))
        keepPasswordName(object);
    else if (className == QLatin1String("QQuickPopupItem"))
        namePopup(object);
    return nullptr;
}

} // namespace

void installAccessibilityFixes() {
    static const bool installed = [] {
        QAccessible::installFactory(&prepare);
        return true;
    }();
    Q_UNUSED(installed);
}

#include "accessibility.moc"
