#include "MemIniFile.h"

#include "FileBytes.h"
#include "Text.h"

#include <algorithm>

namespace settings {

MemIniFile::MemIniFile(const std::filesystem::path& path) {
    const FileBytes file = readSettingsFile(path);
    state_ = file.state;
    if (file.state == FileState::Read)
        parse(file.bytes);
}

MemIniFile MemIniFile::fromBytes(std::string_view utf8Bytes) {
    MemIniFile ini;
    ini.parse(utf8Bytes);
    return ini;
}

void MemIniFile::parse(std::string_view utf8Bytes) {
    encodingProblem_ = utf8Diagnostic(utf8Bytes);
    const std::u32string text = decodeUtf8(utf8Bytes);
    Section* current = nullptr;
    std::string sectionName;
    std::size_t start = 0;
    int number = 0;
    while (start <= text.size()) {
        ++number;
        std::size_t end = text.find_first_of(U"\r\n", start);
        if (end == std::u32string::npos)
            end = text.size();
        // CR LF is one line break, not two.
        const std::size_t next =
            (end + 1 < text.size() && text[end] == U'\r' && text[end + 1] == U'\n') ? end + 2
                                                                                    : end + 1;
        const std::u32string_view line = trim(std::u32string_view(text).substr(start, end - start));
        start = next;

        if (line.empty() || line.front() == U';')
            continue;
        if (line.size() >= 2 && line.front() == U'[' && line.back() == U']') {
            const std::u32string name = foldCase(trim(line.substr(1, line.size() - 2)));
            auto found = std::find_if(sections_.begin(), sections_.end(),
                                      [&](const Section& s) { return s.foldedName == name; });
            current =
                found != sections_.end() ? &*found : &sections_.emplace_back(Section{name, {}});
            sectionName = encodeUtf8(trim(line.substr(1, line.size() - 2)));
            continue;
        }
        if (current == nullptr)
            continue;
        const auto equals = line.find(U'=');
        if (equals == std::u32string_view::npos) {
            current->entries[foldCase(line)] = std::nullopt;
            entryLines_.push_back({number, sectionName, encodeUtf8(line), std::nullopt});
        } else {
            const std::u32string_view key = trim(line.substr(0, equals));
            std::string value = encodeUtf8(trim(line.substr(equals + 1)));
            current->entries[foldCase(key)] = value;
            entryLines_.push_back({number, sectionName, encodeUtf8(key), std::move(value)});
        }
    }
}

std::string MemIniFile::readString(std::string_view section, std::string_view key,
                                   std::string_view defaultValue) const {
    const std::u32string wantedSection = foldCase(decodeUtf8(section));
    for (const Section& s : sections_) {
        if (s.foldedName != wantedSection)
            continue;
        const auto entry = s.entries.find(foldCase(decodeUtf8(key)));
        if (entry != s.entries.end() && entry->second)
            return *entry->second;
        break;
    }
    return std::string(defaultValue);
}

} // namespace settings
