#include "UtcTime.h"

#include <cstdio>
#include <ctime>

namespace platform {

std::string utcText(std::chrono::system_clock::time_point when, const char* format) {
    const __time64_t t = std::chrono::system_clock::to_time_t(when);
    std::tm utc{};
    ::_gmtime64_s(&utc, &t);
    char text[32];
    std::strftime(text, sizeof text, format, &utc);
    return text;
}

std::optional<std::chrono::system_clock::time_point> fromUtcText(const std::string& text) {
    std::tm utc{};
    int consumed = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%n", &utc.tm_year, &utc.tm_mon,
                    &utc.tm_mday, &utc.tm_hour, &utc.tm_min, &utc.tm_sec, &consumed) != 6 ||
        consumed == 0)
        return std::nullopt;
    utc.tm_year -= 1900;
    utc.tm_mon -= 1;
    return std::chrono::system_clock::from_time_t(::_mkgmtime64(&utc));
}

} // namespace platform
