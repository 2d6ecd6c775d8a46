#pragma once
// Reader for config.ini, standing in for the platform's profile-file reader
// and following its rules on files shop staff write by hand.
#include "FileBytes.h"
#include "SettingsReport.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace settings {

class ProfileFile {
public:
    // At most this many UTF-16 units of a value come back (a 2048-unit buffer).
    static constexpr std::size_t maxValueLength = 2047;

    // A file that is missing, unreadable, too large or not text reads as empty:
    // every key then gives its default, as the platform reader does.
    static ProfileFile load(const std::filesystem::path& path);
    static ProfileFile fromBytes(std::string_view bytes);

    // Section and key match regardless of letter case; when a key appears
    // twice, the first one counts. Returns UTF-8.
    std::string readString(std::string_view section, std::string_view key,
                           std::string_view defaultValue) const;

    // For reports: how the file was read (its error text when it could not
    // be), whether its bytes were text, and every entry line as written.
    FileState state() const { return state_; }
    const std::string& readError() const { return readError_; }
    const std::optional<Diagnostic>& encodingProblem() const { return encodingProblem_; }
    const std::vector<EntryLine>& entryLines() const { return entryLines_; }

private:
    struct Entry {
        std::u32string foldedKey;
        std::optional<std::u32string> value;
    };
    struct Section {
        std::u32string foldedName;
        std::vector<Entry> entries;
    };
    std::vector<Section> sections_;
    FileState state_ = FileState::Read;
    std::string readError_;
    std::optional<Diagnostic> encodingProblem_;
    std::vector<EntryLine> entryLines_;
};

} // namespace settings
