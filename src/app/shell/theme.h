#pragma once

#include <QColor>
#include <QObject>
#ifdef Q_OS_LINUX
#include <QDBusVariant>
#endif
#include <QtQml/qqmlregistration.h>

#include <optional>

class QJSEngine;
class QQmlEngine;

// Colours of the window, generated from the brand seed, light or dark after the system.
class Theme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool dark READ dark NOTIFY changed)
    Q_PROPERTY(QColor seed READ seed CONSTANT)
    Q_PROPERTY(QColor primary READ primary NOTIFY changed)
    Q_PROPERTY(QColor onPrimary READ onPrimary NOTIFY changed)
    Q_PROPERTY(QColor primaryContainer READ primaryContainer NOTIFY changed)
    Q_PROPERTY(QColor background READ background NOTIFY changed)
    Q_PROPERTY(QColor surfaceVariant READ surfaceVariant NOTIFY changed)
    Q_PROPERTY(QColor secondaryContainer READ secondaryContainer NOTIFY changed)
    Q_PROPERTY(QColor onSurface READ onSurface NOTIFY changed)
    Q_PROPERTY(QColor outline READ outline NOTIFY changed)
    Q_PROPERTY(QColor outlineVariant READ outlineVariant NOTIFY changed)
    Q_PROPERTY(QColor error READ error NOTIFY changed)
    Q_PROPERTY(QColor onError READ onError NOTIFY changed)
    Q_PROPERTY(QColor onSurfaceDisabled READ onSurfaceDisabled NOTIFY changed)
    Q_PROPERTY(QColor disabledContainer READ disabledContainer NOTIFY changed)
    Q_PROPERTY(QColor inverseSurface READ inverseSurface NOTIFY changed)
    Q_PROPERTY(QColor inverseOnSurface READ inverseOnSurface NOTIFY changed)

public:
    explicit Theme(QObject *parent = nullptr);

    static Theme *instance();
    static Theme *create(QQmlEngine *, QJSEngine *);
    // Fixes light or dark regardless of the system (tests, screenshots); nullopt follows it.
    static void setForcedDark(std::optional<bool> dark);

    bool dark() const { return m_dark; }
    static QColor seed() { return QColor(0x3A, 0x55, 0xE8); }
    // The seed's hue and saturation at a given Material tone (0 black .. 100 white).
    static QColor tone(const QColor &base, int tone);

    QColor primary() const { return tone(seed(), m_dark ? 80 : 40); }
    QColor onPrimary() const { return tone(seed(), m_dark ? 20 : 100); }
    QColor primaryContainer() const { return tone(seed(), m_dark ? 30 : 90); }
    QColor background() const { return neutral(m_dark ? 6 : 98); }
    QColor surfaceVariant() const { return neutral(m_dark ? 17 : 92); }
    // The seed's hue, muted: fills behind pictures still loading.
    QColor secondaryContainer() const {
        return QColor::fromHslF(seed().hslHueF(), 0.25, m_dark ? 0.30 : 0.90);
    }
    QColor onSurface() const { return neutral(m_dark ? 90 : 10); }
    QColor outline() const { return neutral(m_dark ? 60 : 50); }
    QColor outlineVariant() const { return neutral(m_dark ? 30 : 80); }
    QColor error() const { return m_dark ? QColor(0xF2, 0xB8, 0xB5) : QColor(0xB3, 0x26, 0x1E); }
    QColor onError() const { return m_dark ? QColor(0x60, 0x14, 0x10) : QColor(0xFF, 0xFF, 0xFF); }
    // Text of a disabled control: the surface's text at 38 % over the background.
    QColor onSurfaceDisabled() const;
    // The fill of a disabled filled control.
    QColor disabledContainer() const { return neutral(m_dark ? 22 : 88); }
    QColor inverseSurface() const { return neutral(m_dark ? 90 : 20); }
    QColor inverseOnSurface() const { return neutral(m_dark ? 20 : 95); }

signals:
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

#ifdef Q_OS_LINUX
private slots:
    void onPortalSettingChanged(const QString &ns, const QString &key, const QDBusVariant &value);
#endif

private:
    static QColor neutral(int tone);
    void update();
    // Starts following the system's own light/dark choice where it states one apart from the
    // palette (Linux: the desktop portal; Windows: the app mode in the registry).
    void followSystemMode();

    bool m_dark = false;
    std::optional<bool> m_systemDark;
};
