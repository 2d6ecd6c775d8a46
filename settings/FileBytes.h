#pragma once
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace settings {

// Settings files are a few lines long; anything larger than this is not a
// settings file and is treated as absent rather than read into memory.
inline constexpr std::size_t maxSettingsFileBytes = 1024 * 1024;

// Unreadable is for readers that turn a read error into an empty file.
enum class FileState { Read, Missing, TooLarge, Unreadable };

struct FileBytes {
    FileState state = FileState::Missing;
    std::string bytes;
};

// Reads a whole regular file. Throws SettingsError when the file exists but
// cannot be opened or read (a folder, no permission, an I/O error).
FileBytes readSettingsFile(const std::filesystem::path& path);

} // namespace settings
