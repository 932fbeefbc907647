#pragma once

// The title bar's light/dark mode, in plain Win32 so it builds without Qt. Windows are
// passed as HWND and messages as MSG pointers, both as void *.
namespace platform::win32 {

// Dark title bar when the user's app mode is dark; left alone when the mode cannot be read.
void applyTitleBarTheme(void *hwnd);
// The window a message announces a change of the colour mode to, or nullptr for any other
// message.
void *colourModeChangeTarget(const void *msg);

} // namespace platform::win32
