#include "ProfileFile.h"

#include "FileBytes.h"
#include "SettingsError.h"
#include "Text.h"

namespace settings {
namespace {

// One matching pair of quotes around a value is not part of it.
std::u32string_view unquote(std::u32string_view value) {
    if (value.size() >= 2 && (value.front() == U'"' || value.front() == U'\'') &&
        value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

std::u32string truncateToLimit(std::u32string_view value) {
    std::u32string result;
    std::size_t units = 0;
    for (char32_t c : value) {
        const std::size_t width = c > 0xFFFF ? 2 : 1;
        if (units + width > ProfileFile::maxValueLength)
            break;
        units += width;
        result.push_back(c);
    }
    return result;
}

} // namespace

ProfileFile ProfileFile::load(const std::filesystem::path& path) {
    ProfileFile profile;
    try {
        const FileBytes file = readSettingsFile(path);
        if (file.state == FileState::Read)
            return fromBytes(file.bytes);
        profile.state_ = file.state;
    } catch (const SettingsError& error) {
        // The platform reader gives defaults for a file it cannot read.
        profile.state_ = FileState::Unreadable;
        profile.readError_ = error.what();
    }
    return profile;
}

ProfileFile ProfileFile::fromBytes(std::string_view bytes) {
    ProfileFile profile;
    if (!bytes.starts_with("\xFF\xFE"))
        profile.encodingProblem_ = utf8Diagnostic(bytes);
    const std::u32string text = decodeByByteOrderMark(bytes);
    Section* current = nullptr;
    std::string sectionName;
    std::size_t start = 0;
    int number = 0;
    bool inCrLf = false; // the LF of a CR LF pair starts no new line
    while (start <= text.size()) {
        if (!inCrLf)
            ++number;
        std::size_t end = text.find_first_of(U"\r\n", start);
        if (end == std::u32string::npos)
            end = text.size();
        inCrLf = end + 1 < text.size() && text[end] == U'\r' && text[end + 1] == U'\n';
        const std::u32string_view line = trim(std::u32string_view(text).substr(start, end - start));
        start = end + 1;

        if (line.empty() || line.front() == U';')
            continue;
        if (line.front() == U'[') {
            std::u32string_view name = line.substr(1);
            if (const auto close = name.rfind(U']'); close != std::u32string_view::npos)
                name = name.substr(0, close);
            current = &profile.sections_.emplace_back(Section{foldCase(trim(name)), {}});
            sectionName = encodeUtf8(trim(name));
            continue;
        }
        if (current == nullptr)
            continue;
        const auto equals = line.find(U'=');
        if (equals == std::u32string_view::npos) {
            current->entries.push_back({foldCase(line), std::nullopt});
            profile.entryLines_.push_back({number, sectionName, encodeUtf8(line), std::nullopt});
        } else {
            const std::u32string_view key = trim(line.substr(0, equals));
            const std::u32string_view value = unquote(trim(line.substr(equals + 1)));
            current->entries.push_back({foldCase(key), std::u32string(value)});
            profile.entryLines_.push_back(
                {number, sectionName, encodeUtf8(key), encodeUtf8(value)});
        }
    }
    return profile;
}

std::string ProfileFile::readString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue) const {
    const std::u32string wantedSection = foldCase(trim(decodeUtf8(section)));
    const std::u32string wantedKey = foldCase(trim(decodeUtf8(key)));
    for (const Section& s : sections_) {
        if (s.foldedName != wantedSection)
            continue;
        for (const Entry& e : s.entries) {
            if (e.foldedKey != wantedKey)
                continue;
            if (!e.value)
                break;
            return encodeUtf8(truncateToLimit(*e.value));
        }
    }
    return encodeUtf8(truncateToLimit(decodeUtf8(defaultValue)));
}

} // namespace settings
