#include "ConnectionSettings.h"

#include "MemIniFile.h"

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
        const std::string value =
            key.secret ? std::string(maskedValue)
                       : ini.readString(connection::section, key.name, key.defaultValue);
        report.inEffect.push_back(
            {std::string(key.name), value, line && line->value ? line->number : 0});
        if (line && !line->value)
            report.diagnostics.push_back(
                {line->number, line->key + ": no value, the default used"});
    }
    sortByLine(report.diagnostics);
    return report;
}

} // namespace settings
