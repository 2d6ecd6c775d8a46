#pragma once
#include <chrono>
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

// Tells whether a file is still the one seen at the last call, without
// reading it: the same device, inode, type, size, and change and
// modification times to the nanosecond. The file system stamps those times
// from a clock that moves in steps of milliseconds, so two writes in one step
// could look alike: a file whose times are within `settle` of now counts as
// changed, and so does one that cannot be looked at.
class FileIdentity {
public:
    static constexpr std::chrono::milliseconds defaultSettle{2000};
    explicit FileIdentity(std::chrono::milliseconds settle = defaultSettle) : settle_(settle) {}
    // True when unchanged since the last call (never at the first).
    bool unchanged(const std::filesystem::path& path);

private:
    std::chrono::milliseconds settle_;
    struct Seen {
        unsigned long long device = 0, inode = 0, mode = 0, size = 0;
        long long modified = 0, changed = 0; // ns since the epoch
        bool operator==(const Seen&) const = default;
    };
    // What the system shows of the file now, against the last call's.
    bool sameAsLast(const Seen& now);
    std::optional<Seen> last_;
};

} // namespace settings
