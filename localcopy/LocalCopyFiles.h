#pragma once
// What the local copy asks of the operating system: its file on the disk
// for good, and the time it was taken as UTC text.
#include <chrono>
#include <filesystem>
#include <string>

namespace catalogue {

// Throws DatabaseError when the file cannot be opened or flushed.
void syncFile(const std::filesystem::path& path);

// "YYYY-MM-DD HH:MM:SS", UTC, unless a strftime format says otherwise.
std::string utcText(std::chrono::system_clock::time_point when,
                    const char* format = "%Y-%m-%d %H:%M:%S");
// Throws DatabaseError when the text is not one utcText() writes.
std::chrono::system_clock::time_point fromUtcText(const std::string& text);

} // namespace catalogue
