#pragma once
#include <chrono>
#include <optional>
#include <string>

namespace platform {

// "YYYY-MM-DD HH:MM:SS", UTC, unless a strftime format says otherwise.
std::string utcText(std::chrono::system_clock::time_point when,
                    const char* format = "%Y-%m-%d %H:%M:%S");
// Nothing when the text is not one utcText() writes by default.
std::optional<std::chrono::system_clock::time_point> fromUtcText(const std::string& text);

} // namespace platform
