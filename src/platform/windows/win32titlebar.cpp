/*
 * Reads the user's app light/dark setting from the registry and applies it to a window's title bar
 * through DWM. It also picks out the two messages that announce a colour-mode change, so the
 * caller can apply the setting again.
 */
#include "win32titlebar.h"

#include "win32.h"

#include <dwmapi.h>

#include <cwchar>

namespace platform::win32 {

namespace {

// DWMWA_USE_IMMERSIVE_DARK_MODE; older SDK headers do not name it.
constexpr DWORD immersiveDarkMode = 20;

} // namespace

void applyTitleBarTheme(void *hwnd) {
    if (hwnd == nullptr) return;
    DWORD light = 1;
    DWORD size = sizeof light;
    const LSTATUS status = RegGetValueW(
        HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
        L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size);
    // When the value cannot be read, the frame keeps whatever DWM already draws.
    if (status != ERROR_SUCCESS) return;
    const BOOL dark = light == 0 ? TRUE : FALSE;
    DwmSetWindowAttribute(static_cast<HWND>(hwnd), immersiveDarkMode, &dark, sizeof dark);
}

void *colourModeChangeTarget(const void *msg) {
    const auto *m = static_cast<const MSG *>(msg);
    if (m == nullptr) return nullptr;
    if (m->message == WM_DWMCOLORIZATIONCOLORCHANGED) return m->hwnd;
    // For this message lParam names the changed setting; only "ImmersiveColorSet" counts as a
    // colour-mode change.
    if (m->message == WM_SETTINGCHANGE && m->lParam != 0 &&
        std::wcscmp(reinterpret_cast<const wchar_t *>(m->lParam), L"ImmersiveColorSet") == 0)
        return m->hwnd;
    return nullptr;
}

} // namespace platform::win32
