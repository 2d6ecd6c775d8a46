/*
 * Flushes a file to disk through a Win32 handle and converts times to and from UTC text with the
 * Microsoft runtime. Failures to open, flush or parse are thrown as DatabaseError.
 */
#include "LocalCopyFiles.h"

#include "catalogue/client/DatabaseError.h"
#include "platform/WindowsText.h"

#include <iberror.h>

#include <windows.h>

#include <cstdio>
#include <ctime>

namespace catalogue {

void syncFile(const std::filesystem::path& path) {
    const std::string name = settings::utf8(path.native());
    // Writing is what FlushFileBuffers asks of the handle.
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw DatabaseError("Cannot open \"" + name + "\" to sync it", isc_io_error);
    // Only the outcome is kept here, so the handle is closed before a failure throws.
    const bool flushed = ::FlushFileBuffers(file) != 0;
    ::CloseHandle(file);
    if (!flushed)
        throw DatabaseError("Cannot sync \"" + name + "\"", isc_io_error);
}

std::string utcText(std::chrono::system_clock::time_point when, const char* format) {
    const __time64_t t = std::chrono::system_clock::to_time_t(when);
    std::tm utc{};
    ::_gmtime64_s(&utc, &t);
    char text[32];
    std::strftime(text, sizeof text, format, &utc);
    return text;
}

std::chrono::system_clock::time_point fromUtcText(const std::string& text) {
    std::tm utc{};
    int consumed = 0;
    // %n is not counted in the result, so six means that every field was read.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%n", &utc.tm_year, &utc.tm_mon,
                    &utc.tm_mday, &utc.tm_hour, &utc.tm_min, &utc.tm_sec, &consumed) != 6 ||
        consumed == 0)
        throw DatabaseError("The local copy records no time it was taken", isc_imp_exc);
    // tm counts years from 1900 and months from 0: year 2024 becomes 124 and month 3 becomes 2.
    utc.tm_year -= 1900;
    utc.tm_mon -= 1;
    return std::chrono::system_clock::from_time_t(::_mkgmtime64(&utc));
}

} // namespace catalogue
