#pragma once

#include <string>

// The program's presence on the Windows desktop beyond its window, in plain Win32 so it
// builds without Qt.
namespace platform::win32 {

// A notification area icon of the program that shows one balloon at a time (a toast on
// Windows 10 and later). The icon goes when the balloon is clicked or times out, and with
// this object. Lives on the thread that pumps its window's messages (the GUI thread).
class Balloon {
public:
    using Clicked = void (*)(void *context);

    Balloon(Clicked clicked, void *context);
    ~Balloon();
    Balloon(const Balloon &) = delete;
    Balloon &operator=(const Balloon &) = delete;

    // Shows title and text, replacing the balloon shown before; false when the shell refused.
    bool show(const std::wstring &title, const std::wstring &text);
    // What the icon's window procedure reports: an event of the icon or its balloon.
    void iconEvent(unsigned event);

private:
    void remove();

    void *m_window = nullptr; // a message-only window that receives the icon's events
    bool m_added = false;
    Clicked m_clicked;
    void *m_context;
};

// Lets the process this one hands over to take the foreground (only a process in the
// foreground may pass that right on).
void allowForegroundHandOver();
// The name the user signed in with; empty when Windows does not say.
std::wstring userName();

} // namespace platform::win32
