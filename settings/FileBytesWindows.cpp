#include "FileBytes.h"

#include "SettingsError.h"
#include "platform/WindowsText.h"

#include <windows.h>

namespace settings {
namespace {

[[noreturn]] void fail(const std::filesystem::path& path, const char* what, DWORD error) {
    throw SettingsError("Cannot " + std::string(what) + " file \"" + platform::utf8(path.native()) +
                        "\". " + platform::systemMessage(error));
}

struct FileHandle {
    HANDLE handle;
    ~FileHandle() {
        if (handle != INVALID_HANDLE_VALUE)
            ::CloseHandle(handle);
    }
};

// Others may go on writing, renaming or deleting the file while it is read,
// as a text editor saving it does. Backup semantics let a folder be opened,
// so that it is told apart from a file that is not there.
HANDLE openForReading(const std::filesystem::path& path, DWORD access) {
    return ::CreateFileW(path.c_str(), access,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

long long nanosecondsSinceEpoch(LARGE_INTEGER fileTime) {
    // 100-ns steps since 1601-01-01.
    constexpr long long from1601To1970 = 116444736000000000LL;
    return (fileTime.QuadPart - from1601To1970) * 100;
}

} // namespace

FileBytes readSettingsFile(const std::filesystem::path& path) {
    FileHandle file{openForReading(path, GENERIC_READ)};
    if (file.handle == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return {FileState::Missing, {}};
        fail(path, "open", error);
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file.handle, &info))
        fail(path, "read", ::GetLastError());
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        fail(path, "read", ERROR_DIRECTORY);
    // A device or a pipe given a file's name.
    if (::GetFileType(file.handle) != FILE_TYPE_DISK)
        fail(path, "read", ERROR_INVALID_FUNCTION);
    const unsigned long long size =
        (static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    if (size > maxSettingsFileBytes)
        return {FileState::TooLarge, {}};

    FileBytes result{FileState::Read, {}};
    char buffer[16384];
    for (;;) {
        DWORD count = 0;
        if (!::ReadFile(file.handle, buffer, sizeof buffer, &count, nullptr))
            fail(path, "read", ::GetLastError());
        if (count == 0)
            break;
        result.bytes.append(buffer, count);
        if (result.bytes.size() > maxSettingsFileBytes)
            return {FileState::TooLarge, {}};
    }
    return result;
}

bool FileIdentity::unchanged(const std::filesystem::path& path) {
    // Opened for its attributes only: no sharing conflict with a writer.
    FileHandle file{openForReading(path, FILE_READ_ATTRIBUTES)};
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_BASIC_INFO times{};
    if (file.handle == INVALID_HANDLE_VALUE || !::GetFileInformationByHandle(file.handle, &info) ||
        !::GetFileInformationByHandleEx(file.handle, FileBasicInfo, &times, sizeof times)) {
        last_.reset();
        return false;
    }
    // The volume and the file's index stand for the device and the inode.
    const Seen now{info.dwVolumeSerialNumber,
                   (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) |
                       info.nFileIndexLow,
                   info.dwFileAttributes,
                   (static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow,
                   nanosecondsSinceEpoch(times.LastWriteTime),
                   nanosecondsSinceEpoch(times.ChangeTime)};
    return sameAsLast(now);
}

} // namespace settings
