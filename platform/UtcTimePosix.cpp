#include "UtcTime.h"

#include <ctime>

namespace platform {

std::string utcText(std::chrono::system_clock::time_point when, const char* format) {
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm utc{};
    ::gmtime_r(&t, &utc);
    char text[32];
    std::strftime(text, sizeof text, format, &utc);
    return text;
}

std::optional<std::chrono::system_clock::time_point> fromUtcText(const std::string& text) {
    std::tm utc{};
    if (::strptime(text.c_str(), "%Y-%m-%d %H:%M:%S", &utc) == nullptr)
        return std::nullopt;
    return std::chrono::system_clock::from_time_t(::timegm(&utc));
}

} // namespace platform
