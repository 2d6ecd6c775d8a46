#include "DisplaySettings.h"

#include "IntegerText.h"
#include "ProfileFile.h"
#include "Text.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace settings {
namespace {

std::string fileStateNote(const ProfileFile& profile) {
    switch (profile.state()) {
    case FileState::Missing:
        return "not found: every default used";
    case FileState::TooLarge:
        return "larger than 1 MiB, so not a settings file: every default used";
    case FileState::Unreadable:
        return profile.readError() + " Every default used.";
    case FileState::Read:
        break;
    }
    return {};
}

bool isAuto(std::string_view text) {
    const std::string trimmed = trim(text);
    return trimmed.size() == display::barcodeFirstAuto.size() &&
           std::equal(
               trimmed.begin(), trimmed.end(), display::barcodeFirstAuto.begin(),
               [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

} // namespace

DisplaySettings readDisplaySettings(const std::filesystem::path& configIni) {
    return readDisplaySettingsWithReport(configIni).settings;
}

DisplaySettings readDisplaySettings(const ProfileFile& profile) {
    return readDisplaySettingsWithReport(profile, {}).settings;
}

DisplaySettingsWithReport readDisplaySettingsWithReport(const std::filesystem::path& configIni) {
    return readDisplaySettingsWithReport(ProfileFile::load(configIni), configIni);
}

DisplaySettingsWithReport readDisplaySettingsWithReport(const ProfileFile& profile,
                                                        const std::filesystem::path& configIni) {
    DisplaySettingsWithReport result;
    result.report.file = configIni;
    SettingsReport& report = result.report;
    if (const std::string note = fileStateNote(profile); !note.empty())
        report.diagnostics.push_back({0, note});
    if (profile.encodingProblem())
        report.diagnostics.push_back(*profile.encodingProblem());

    std::vector<KnownKey> known;
    for (const DisplayKey& key : displayKeys)
        known.push_back({key.name, false});
    const std::vector<const EntryLine*> lines =
        matchKnownKeys(profile.entryLines(), display::section, known, Precedence::FirstLineCounts,
                       report.diagnostics);

    const DisplaySettings defaults;
    for (std::size_t i = 0; i < std::size(displayKeys); ++i) {
        const DisplayKey& key = displayKeys[i];
        const EntryLine* line = lines[i];
        const std::string written = line && line->value ? *line->value : std::string();
        SettingInEffect inEffect{std::string(key.name), {}, line && line->value ? line->number : 0};
        std::string problem;

        if (const auto* whole = std::get_if<std::int32_t DisplaySettings::*>(&key.member)) {
            const std::int32_t fallback = defaults.**whole;
            const std::string text = profile.readString(display::section, key.name, "");
            const auto parsed = parseInteger(text);
            result.settings.** whole = parsed.value_or(fallback);
            inEffect.value = std::to_string(result.settings.**whole);
            if (key.name == display::barcodeFirstKey && isAuto(text)) {
                result.settings.barcodeFirstAuto = true;
                inEffect.value = display::barcodeFirstAuto;
            } else if (line && !parsed) {
                inEffect.line = 0;
                problem = (written.empty() ? line->key + ": no value, "
                                           : line->key + "=" + written + ": not a whole number, ") +
                          std::to_string(fallback) + " used";
            }
        } else {
            const auto text = std::get<std::string DisplaySettings::*>(key.member);
            result.settings.*text =
                trim(profile.readString(display::section, key.name, defaults.*text));
            inEffect.value = result.settings.*text;
            if (line && !line->value)
                problem = line->key + ": no value, \"" + defaults.*text + "\" used";
            else if (line && utf16Length(decodeUtf8(written)) > ProfileFile::maxValueLength)
                problem = line->key + ": longer than " +
                          std::to_string(ProfileFile::maxValueLength) + " characters, cut";
        }
        if (!problem.empty())
            report.diagnostics.push_back({line->number, problem});
        report.inEffect.push_back(std::move(inEffect));
    }
    sortByLine(report.diagnostics);
    return result;
}

} // namespace settings
