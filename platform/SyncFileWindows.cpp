#include "SyncFile.h"

#include "WindowsText.h"

#include <windows.h>

namespace platform {

std::optional<std::string> syncFile(const std::filesystem::path& path) {
    const std::string name = utf8(path.native());
    // Writing is what FlushFileBuffers asks of the handle.
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "Cannot open \"" + name + "\" to sync it";
    const bool flushed = ::FlushFileBuffers(file) != 0;
    ::CloseHandle(file);
    if (!flushed)
        return "Cannot sync \"" + name + "\"";
    return std::nullopt;
}

} // namespace platform
