/*
 * Maps each KnownFolder value to its shell folder ID and asks the shell for the path; the result
 * is an empty string when the call fails.
 */
#include "win32folders.h"

#include "win32.h"

#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

namespace platform::win32 {

std::wstring knownFolderPath(KnownFolder folder) {
    const KNOWNFOLDERID *id = &FOLDERID_RoamingAppData;
    switch (folder) {
    case KnownFolder::RoamingAppData:
        id = &FOLDERID_RoamingAppData;
        break;
    case KnownFolder::Downloads:
        id = &FOLDERID_Downloads;
        break;
    case KnownFolder::Documents:
        id = &FOLDERID_Documents;
        break;
    }
    PWSTR path = nullptr;
    std::wstring result;
    if (SUCCEEDED(SHGetKnownFolderPath(*id, KF_FLAG_DEFAULT, nullptr, &path)) && path != nullptr)
        result = path;
    // The shell allocates the buffer; it is freed on every path, including failure, where it may
    // still be null.
    CoTaskMemFree(path);
    return result;
}

} // namespace platform::win32
