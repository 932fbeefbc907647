/*
 * Decides whether the window is light or dark and derives every theme colour from one seed hue. A
 * dark mode forced through setForcedDark wins first. Next comes the system's own stated choice,
 * read from the desktop portal on Linux or the registry's app mode on Windows. Last comes the
 * lightness of the application palette. One shared Theme sits in g_theme and is handed to QML.
 * Palette-change events, portal signals and Windows messages all lead to update(), which emits
 * changed only when light and dark flip.
 */
#include "shell/theme.h"

#include <QEvent>
#include <QGuiApplication>
#include <QJSEngine>
#include <QPalette>
#include <QPointer>

#ifdef Q_OS_LINUX
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#endif
#ifdef Q_OS_WIN
#include "windows/win32titlebar.h"

#include <QAbstractNativeEventFilter>
#include <QSettings>

#include <functional>
#endif

namespace {

// Static, so a value set before any Theme exists still counts when the first one is built.
std::optional<bool> g_forcedDark;
// A QPointer, so a destroyed shared theme reads as null and instance() makes a new one.
QPointer<Theme> g_theme;

#ifdef Q_OS_LINUX

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kPortalSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");

// The portal wraps the value in one or two variants depending on its version.
std::optional<bool> portalValueIsDark(QVariant value) {
    // Peels off nested QDBusVariant layers until a plain value is left.
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    bool ok = false;
    const uint scheme = value.toUInt(&ok);
    if (!ok) return std::nullopt;
    if (scheme == 0) // no preference: leave it to the palette
        return std::nullopt;
    // Scheme 1 means dark; any other non-zero value, such as 2, reads as light.
    return scheme == 1;
}
#endif

#ifdef Q_OS_WIN
// The app mode chosen in Windows' settings; Qt 6.4 neither reports it nor darkens the palette
// by itself. Unreadable (older Windows): no opinion, the palette decides.
std::optional<bool> windowsAppModeIsDark() {
    const QSettings personalize(
        QStringLiteral(
            "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
        QSettings::NativeFormat);
    const QVariant light = personalize.value(QStringLiteral("AppsUseLightTheme"));
    bool ok = false;
    const int value = light.toInt(&ok);
    if (!ok) return std::nullopt;
    // AppsUseLightTheme 0 means dark; any other readable integer means light.
    return value == 0;
}

// Windows announces a change of the app mode to every top-level window. A child of the theme:
// it dies with it and then takes itself off the event dispatcher.
class AppModeFilter final : public QObject, public QAbstractNativeEventFilter {
public:
    AppModeFilter(std::function<void()> changed, QObject *parent)
        : QObject(parent), m_changed(std::move(changed)) {}
    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override {
        if (type == "windows_generic_MSG" && platform::win32::colourModeChangeTarget(message))
            m_changed();
        // Never swallows the message, so its window still receives it.
        return false;
    }

private:
    std::function<void()> m_changed;
};
#endif

} // namespace

Theme::Theme(QObject *parent) : QObject(parent) {
    // Only the first Theme built becomes the shared one; setForcedDark updates only that one.
    if (!g_theme) g_theme = this;
    // Filters application-wide events to catch ApplicationPaletteChange.
    if (QCoreApplication *app = QCoreApplication::instance()) app->installEventFilter(this);
    followSystemMode();
    // Runs after followSystemMode, so the Windows registry value, read synchronously, already
    // counts. The Linux portal answers later and calls update again.
    update();
}

Theme *Theme::instance() {
    if (!g_theme) g_theme = new Theme(QCoreApplication::instance());
    return g_theme;
}

Theme *Theme::create(QQmlEngine *, QJSEngine *) {
    Theme *theme = instance();
    // Keeps the QML engine from deleting the shared instance.
    QJSEngine::setObjectOwnership(theme, QJSEngine::CppOwnership);
    return theme;
}

void Theme::setForcedDark(std::optional<bool> dark) {
    g_forcedDark = dark;
    if (g_theme) g_theme->update();
}

QColor Theme::tone(const QColor &base, int tone) {
    // Lightness stands in for the tone; saturation eases off near white and black so light
    // containers and dark text stay calm.
    const int hue = base.hslHue();
    // A tone of 90 or more, or 20 or less, keeps 60 % of the base saturation; other tones keep 80
    // %.
    const double sat = base.hslSaturationF() * (tone >= 90 || tone <= 20 ? 0.6 : 0.8);
    return QColor::fromHslF(hue / 360.0, sat, tone / 100.0);
}

QColor Theme::neutral(int tone) {
    // The seed's hue at 8 % saturation gives greys with a hint of the brand colour.
    return QColor::fromHslF(seed().hslHue() / 360.0, 0.08, tone / 100.0);
}

bool Theme::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::ApplicationPaletteChange) update();
    // Never consumes the event; it only watches.
    return QObject::eventFilter(watched, event);
}

void Theme::update() {
    bool dark = false;
    if (g_forcedDark)
        dark = *g_forcedDark;
    else if (m_systemDark)
        dark = *m_systemDark;
    else
        dark = QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
    // Emits only on a flip, so repeated palette events cause no needless repaints.
    if (dark == m_dark) return;
    m_dark = dark;
    emit changed();
}

#if defined(Q_OS_LINUX)
void Theme::followSystemMode() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus there is no portal; the palette decides.
    if (!bus.isConnected()) return;
    // Subscribes before reading, so a change made during the read is not lost.
    bus.connect(kPortalService, kPortalPath, kPortalSettings, QStringLiteral("SettingChanged"),
                this, SLOT(onPortalSettingChanged(QString, QString, QDBusVariant)));
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kPortalSettings,
                                                       QStringLiteral("Read"));
    call << kAppearance << kColorScheme;
    // The read times out after 2000 ms. An error reply leaves m_systemDark as it was.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 2000), this);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this,
                     [this](QDBusPendingCallWatcher *w) {
                         QDBusPendingReply<QVariant> reply = *w;
                         if (!reply.isError()) {
                             m_systemDark = portalValueIsDark(reply.value());
                             update();
                         }
                         // Frees the watcher after every reply, error or not.
                         w->deleteLater();
                     });
}

void Theme::onPortalSettingChanged(const QString &ns, const QString &key,
                                   const QDBusVariant &value) {
    // Every other portal setting is ignored.
    if (ns != kAppearance || key != kColorScheme) return;
    m_systemDark = portalValueIsDark(value.variant());
    update();
}
#elif defined(Q_OS_WIN)
void Theme::followSystemMode() {
    // Read once now, and again on each change Windows announces.
    m_systemDark = windowsAppModeIsDark();
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) return;
    app->installNativeEventFilter(new AppModeFilter(
        [this] {
            m_systemDark = windowsAppModeIsDark();
            update();
        },
        this));
}
#else
void Theme::followSystemMode() {}
#endif

QColor Theme::onSurfaceDisabled() const {
    const QColor text = onSurface();
    const QColor back = background();
    // Each channel is 38 % text and 62 % background, rounded. For text 230 over background 15:
    // 87.4 + 9.3 + 0.5 = 97.2, which gives 97.
    const auto mix = [](int a, int b) { return int(a * 0.38 + b * 0.62 + 0.5); };
    return QColor(mix(text.red(), back.red()), mix(text.green(), back.green()),
                  mix(text.blue(), back.blue()));
}
