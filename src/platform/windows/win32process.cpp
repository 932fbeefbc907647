#include "win32process.h"

#include "win32.h"

#include <objbase.h>

#include <cstdio>
#include <io.h>
#include <iostream>

namespace platform::win32 {

namespace {

bool comStarted = false;

// A GUI program starts without standard streams; point the missing ones at the console.
// Streams the parent redirected (to a file or pipe) are left alone.
void reopenOnConsole() {
    FILE *unused = nullptr;
    if (_fileno(stdout) < 0 && freopen_s(&unused, "CONOUT$", "w", stdout) != 0)
        _dup2(_fileno(stdout), 1);
    if (_fileno(stderr) < 0 && freopen_s(&unused, "CONOUT$", "w", stderr) != 0)
        _dup2(_fileno(stdout), 2);
    std::ios::sync_with_stdio();
    // Earlier writes failed and left the streams in a failed state.
    std::cout.clear();
    std::cerr.clear();
    std::clog.clear();
    std::wcout.clear();
    std::wcerr.clear();
    std::wclog.clear();
}

} // namespace

void attachParentConsole() {
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) {
        if (!IsDebuggerPresent() || !AllocConsole()) return;
    }
    reopenOnConsole();
}

void startCom() {
    comStarted = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
}

void endCom() {
    if (!comStarted) return;
    CoUninitialize();
    comStarted = false;
}

} // namespace platform::win32
