/*
 * Shows balloons from a notification-area icon owned by a hidden message-only window. The
 * constructor registers the window class once and stores the Balloon in the window's user data.
 * show adds the icon on first use, then sets the balloon text. The shell's callback messages reach
 * windowProc, which passes the event to iconEvent. A click or a timeout removes the icon, and a
 * click also calls the stored callback with its context; the destructor removes the icon and
 * destroys the window.
 */
#include "win32desktop.h"

#include "win32.h"

#include <shellapi.h>

#include <algorithm>
#include <cwchar>
#include <iterator>

namespace platform::win32 {

namespace {

// The callback message the shell posts for icon events; windowProc reacts only to this one.
constexpr UINT kIconMessage = WM_APP + 17;
// Together with the window, this ID names the same icon in every NIM_ call.
constexpr UINT kIconId = 1;
// Resource ID of the program's own icon; when it cannot be loaded, the stock application icon is
// used.
constexpr WORD kAppIcon = 101;
const wchar_t kClassName[] = L"KirunoNotificationArea";
// "Кируно"
const wchar_t kTip[] = L"\u041a\u0438\u0440\u0443\u043d\u043e";

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kIconMessage) {
        // The user data is 0 until the constructor stores the Balloon, so messages arriving before
        // then are dropped.
        auto *balloon = reinterpret_cast<Balloon *>(GetWindowLongPtrW(window, GWLP_USERDATA));
        // Version 4 puts the event in the low word; older versions send it whole.
        if (balloon) balloon->iconEvent(LOWORD(lParam));
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

bool registerClass() {
    // Registered once per process; a class that already exists counts as success, so every later
    // Balloon still gets its window.
    static const bool registered = [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = windowProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kClassName;
        return RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }();
    return registered;
}

// Cut to what the field holds, never through a surrogate pair.
template <size_t N> void copyText(wchar_t (&to)[N], const std::wstring &from) {
    size_t n = std::min(from.size(), N - 1);
    // Example: a 200-unit title going into a 64-unit field keeps 63 units, or 62 when unit 62 is a
    // high surrogate; the terminator follows.
    if (n < from.size() && n > 0 && from[n - 1] >= 0xD800 && from[n - 1] <= 0xDBFF) --n;
    std::wmemcpy(to, from.data(), n);
    to[n] = L'\0';
}

NOTIFYICONDATAW iconData(void *window) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = static_cast<HWND>(window);
    data.uID = kIconId;
    return data;
}

} // namespace

Balloon::Balloon(Clicked clicked, void *context) : m_clicked(clicked), m_context(context) {
    if (!registerClass()) return;
    HWND window = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    // On failure m_window stays null, and every later show returns false.
    if (!window) return;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    m_window = window;
}

Balloon::~Balloon() {
    remove();
    if (m_window) DestroyWindow(static_cast<HWND>(m_window));
}

bool Balloon::show(const std::wstring &title, const std::wstring &text) {
    if (!m_window) return false;
    // The icon is added on the first show and again after each remove. NIM_SETVERSION is sent only
    // after a successful add.
    if (!m_added) {
        NOTIFYICONDATAW data = iconData(m_window);
        data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP;
        data.uCallbackMessage = kIconMessage;
        data.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kAppIcon));
        if (!data.hIcon)
            data.hIcon = LoadIconW(nullptr, MAKEINTRESOURCEW(32512)); // IDI_APPLICATION
        copyText(data.szTip, kTip);
        if (!Shell_NotifyIconW(NIM_ADD, &data)) return false;
        m_added = true;
        data.uVersion = NOTIFYICON_VERSION_4;
        Shell_NotifyIconW(NIM_SETVERSION, &data);
    }
    // A fresh struct with only NIF_INFO set, so the icon, tip and callback set at add time are not
    // touched.
    NOTIFYICONDATAW data = iconData(m_window);
    data.uFlags = NIF_INFO;
    copyText(data.szInfoTitle, title);
    copyText(data.szInfo, text);
    data.dwInfoFlags = NIIF_USER; // the program's icon
    return Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
}

void Balloon::iconEvent(unsigned event) {
    switch (event) {
    case NIN_BALLOONUSERCLICK:
    case NIN_SELECT:
    case NIN_KEYSELECT:
        // The icon is removed before the callback runs, so a show called from the callback finds
        // m_added false and adds the icon again.
        remove();
        if (m_clicked) m_clicked(m_context);
        break;
    case NIN_BALLOONTIMEOUT:
        remove();
        break;
    default:
        // NIN_BALLOONHIDE also comes when the next balloon replaces this one: the icon stays.
        break;
    }
}

void Balloon::remove() {
    if (!m_added) return;
    NOTIFYICONDATAW data = iconData(m_window);
    Shell_NotifyIconW(NIM_DELETE, &data);
    m_added = false;
}

void allowForegroundHandOver() {
    AllowSetForegroundWindow(ASFW_ANY);
}

std::wstring userName() {
    wchar_t name[257] = {};
    // size counts wchar_t units including the terminator; the zero-filled buffer keeps the name
    // terminated.
    DWORD size = DWORD(std::size(name));
    if (!GetUserNameW(name, &size)) return {};
    return std::wstring(name);
}

} // namespace platform::win32
