#include "ConnectionSettings.h"

#include "MemIniFile.h"
#include "Text.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace settings {

SettingsReport connectionSettingsReport(const MemIniFile& ini) {
    SettingsReport report;
    if (ini.state() == FileState::Missing)
        report.diagnostics.push_back({0, "not found: every default used"});
    else if (ini.state() == FileState::TooLarge)
        report.diagnostics.push_back(
            {0, "larger than 1 MiB, so not a settings file: every default used"});
    if (ini.encodingProblem())
        report.diagnostics.push_back(*ini.encodingProblem());

    std::vector<KnownKey> known;
    for (const connection::Key& key : connection::keys)
        known.push_back({key.name, key.secret});
    const std::vector<const EntryLine*> lines =
        matchKnownKeys(ini.entryLines(), connection::section, known, Precedence::LastLineCounts,
                       report.diagnostics);

    for (std::size_t i = 0; i < std::size(connection::keys); ++i) {
        const connection::Key& key = connection::keys[i];
        const EntryLine* line = lines[i];
        const std::string read = ini.readString(connection::section, key.name, key.defaultValue);
        const std::string value = key.secret ? std::string(maskedValue) : shownValue(read);
        report.inEffect.push_back(
            {std::string(key.name), value, line && line->value ? line->number : 0});
        if (line && !line->value)
            report.diagnostics.push_back(
                {line->number, line->key + ": no value, the default used"});
        else if (line && value != read && !key.secret)
            report.diagnostics.push_back(
                {line->number, line->key + ": shown up to \"password\" only, as the rest may be "
                                           "the password (a line break lost?)"});
    }
    sortByLine(report.diagnostics);
    return report;
}

std::string shownValue(std::string_view value) {
    // Only ASCII letters fold to the letters of the word, so the bytes are
    // searched as they are: decoding would drop a leading U+FEFF.
    constexpr std::string_view word = "password";
    const auto at = std::search(value.begin(), value.end(), word.begin(), word.end(),
                                [](char c, char w) { return (c | 0x20) == w; });
    if (at == value.end())
        return std::string(value);
    return std::string(value.begin(), at) + std::string(maskedValue);
}

bool isConnectionKey(std::string_view name) {
    const std::u32string folded = foldCase(decodeUtf8(name));
    return std::any_of(
        std::begin(connection::keys), std::end(connection::keys),
        [&](const connection::Key& key) { return foldCase(decodeUtf8(key.name)) == folded; });
}

} // namespace settings
