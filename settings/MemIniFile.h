#pragma once
// Reader for dbConnection.ini: the whole file is read into memory once and
// then queried key by key.
#include "FileBytes.h"
#include "SettingsReport.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace settings {

class MemIniFile {
public:
    // A missing (or oversized) file gives an empty reader. Throws SettingsError
    // when the file exists but cannot be opened or read.
    explicit MemIniFile(const std::filesystem::path& path);
    static MemIniFile fromBytes(std::string_view utf8Bytes);

    // Section and key match regardless of letter case; the later of two lines
    // with the same key counts. Returns UTF-8.
    std::string readString(std::string_view section, std::string_view key,
                           std::string_view defaultValue) const;

    // For reports: Missing or TooLarge when the reader is empty for that
    // reason, whether the bytes were UTF-8 text, and every entry line.
    FileState state() const { return state_; }
    const std::optional<Diagnostic>& encodingProblem() const { return encodingProblem_; }
    const std::vector<EntryLine>& entryLines() const { return entryLines_; }

private:
    MemIniFile() = default;
    void parse(std::string_view utf8Bytes);

    struct Section {
        std::u32string foldedName;
        // No value: the key stood on a line without "=".
        std::map<std::u32string, std::optional<std::string>> entries;
    };
    std::vector<Section> sections_;
    FileState state_ = FileState::Read;
    std::optional<Diagnostic> encodingProblem_;
    std::vector<EntryLine> entryLines_;
};

} // namespace settings
