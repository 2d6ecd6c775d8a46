/*
 * Flushes a finished copy file to disk and converts the time it was taken to and from UTC text,
 * using POSIX calls. The two conversions mirror each other to the second.
 */
#include "LocalCopyFiles.h"

#include "catalogue/client/DatabaseError.h"

#include <iberror.h>

#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace catalogue {

void syncFile(const std::filesystem::path& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        throw DatabaseError("Cannot open \"" + path.string() + "\" to sync it", isc_io_error);
    // The result is kept so that the file is closed before a failure throws.
    const int failed = ::fsync(fileno(file));
    std::fclose(file);
    if (failed != 0)
        throw DatabaseError("Cannot sync \"" + path.string() + "\"", isc_io_error);
}

std::string utcText(std::chrono::system_clock::time_point when, const char* format) {
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm utc{};
    ::gmtime_r(&t, &utc);
    char text[32];
    std::strftime(text, sizeof text, format, &utc);
    return text;
}

std::chrono::system_clock::time_point fromUtcText(const std::string& text) {
    std::tm utc{};
    if (::strptime(text.c_str(), "%Y-%m-%d %H:%M:%S", &utc) == nullptr)
        throw DatabaseError("The local copy records no time it was taken", isc_imp_exc);
    // timegm reads the fields as UTC; mktime would shift the time by the local zone.
    return std::chrono::system_clock::from_time_t(::timegm(&utc));
}

} // namespace catalogue
