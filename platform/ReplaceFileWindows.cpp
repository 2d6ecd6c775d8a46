#include "ReplaceFile.h"

#include <algorithm>

#include "WindowsText.h"

#include <windows.h>

namespace platform {

std::optional<std::string> replaceFileWhole(const std::filesystem::path& file,
                                            const std::string& text) {
    const std::wstring temporary = file.native() + L".tmp";
    const auto fail = [&](const std::string& step) {
        const DWORD error = ::GetLastError();
        ::DeleteFileW(temporary.c_str());
        return std::optional<std::string>(step + ": " + platform::systemMessage(error));
    };
    // A reparse point someone put in the folder is replaced, not followed.
    const HANDLE handle =
        ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return fail("create " + platform::utf8(temporary));
    for (std::size_t done = 0; done < text.size();) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 1U << 20));
        if (!::WriteFile(handle, text.data() + done, chunk, &written, nullptr)) {
            const DWORD error = ::GetLastError();
            ::CloseHandle(handle);
            ::SetLastError(error);
            return fail("write");
        }
        done += written;
    }
    if (!::CloseHandle(handle))
        return fail("write");
    if (!::MoveFileExW(temporary.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING))
        return fail("rename to " + platform::utf8(file.native()));
    return std::nullopt;
}

} // namespace platform
