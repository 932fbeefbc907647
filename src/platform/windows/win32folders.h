#pragma once

#include <string>

// Known-folder lookup, in plain Win32 so it builds without Qt.
namespace platform::win32 {

enum class KnownFolder { RoamingAppData, Downloads, Documents };

// The folder's path, or an empty text when Windows cannot give it.
std::wstring knownFolderPath(KnownFolder folder);

} // namespace platform::win32
