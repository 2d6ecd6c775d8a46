#include "NewCopyFile.h"

#include "catalogue/client/DatabaseError.h"
#include "platform/WindowsText.h"

#include <iberror.h>

#include <windows.h>

namespace catalogue {
namespace {

ULONGLONG ticks(const FILETIME& time) {
    return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// Whether the process of that id runs and was started before the file was
// made: an id is handed on as soon as its process has ended.
bool makerRuns(DWORD process, const FILETIME& fileMade) {
    const HANDLE handle =
        ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, process);
    if (handle == nullptr)
        return ::GetLastError() != ERROR_INVALID_PARAMETER; // denied: a process runs under the id
    FILETIME started{}, ended{}, kernel{}, user{};
    const bool running = ::WaitForSingleObject(handle, 0) == WAIT_TIMEOUT;
    const bool timed = ::GetProcessTimes(handle, &started, &ended, &kernel, &user) != 0;
    ::CloseHandle(handle);
    return running && (!timed || ticks(started) <= ticks(fileMade));
}

[[noreturn]] void cannotCreate(const std::filesystem::path& path, const std::string& why) {
    throw DatabaseError("Cannot create \"" + platform::utf8(path.native()) +
                            "\" for the new copy: " + why,
                        isc_io_error);
}

} // namespace

std::uint64_t native::currentProcess() {
    return ::GetCurrentProcessId();
}

LeftNewCopy::Outcome native::removeIfAbandoned(const std::filesystem::path& file,
                                               std::uint64_t process, std::string& reason) {
    WIN32_FILE_ATTRIBUTE_DATA attributes{};
    if (!::GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &attributes)) {
        reason = "cannot read its times: " + platform::systemMessage(::GetLastError());
        return LeftNewCopy::Outcome::Unknown;
    }
    if (process <= MAXDWORD && makerRuns(static_cast<DWORD>(process), attributes.ftCreationTime))
        return LeftNewCopy::Outcome::Held;
    // The engine opens its file without sharing: one in use cannot be removed.
    if (!::DeleteFileW(file.c_str())) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_SHARING_VIOLATION)
            return LeftNewCopy::Outcome::Held;
        reason = "cannot remove it: " + platform::systemMessage(error);
        return LeftNewCopy::Outcome::Unknown;
    }
    return LeftNewCopy::Outcome::Removed;
}

NewCopyFile::NewCopyFile(const std::filesystem::path& copy)
    : copy_(copy), path_(newCopyPath(copy, native::currentProcess())) {
    // A retry follows a file of this name left by a killed run of the same id.
    std::string why = "a file of its name was left in its place each time";
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Not kept open: the engine opens the file without sharing.
        const HANDLE file = ::CreateFileW(path_.c_str(), GENERIC_WRITE | FILE_WRITE_ATTRIBUTES,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            const DWORD error = ::GetLastError();
            if (error != ERROR_FILE_EXISTS)
                cannotCreate(path_, platform::systemMessage(error));
            if (native::removeIfAbandoned(path_, native::currentProcess(), why) ==
                LeftNewCopy::Outcome::Held)
                cannotCreate(path_, "another running copy holds it");
            continue;
        }
        // Stamped now: NTFS gives a file made within seconds of the removal
        // of one of the same name that file's creation time, which would make
        // it look older than this process.
        FILETIME now{};
        ::GetSystemTimeAsFileTime(&now);
        ::SetFileTime(file, &now, nullptr, nullptr);
        ::CloseHandle(file);
        return;
    }
    cannotCreate(path_, why);
}

NewCopyFile::~NewCopyFile() {
    if (!inPlace_)
        ::DeleteFileW(path_.c_str());
}

void NewCopyFile::putInPlace() {
    if (!::MoveFileExW(path_.c_str(), copy_.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        throw DatabaseError("Cannot put \"" + platform::utf8(path_.native()) + "\" in place of \"" +
                                platform::utf8(copy_.native()) +
                                "\": " + platform::systemMessage(::GetLastError()),
                            isc_io_error);
    inPlace_ = true;
}

} // namespace catalogue
