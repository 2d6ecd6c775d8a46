#pragma once
// What a settings file said and what the program made of it, as plain data
// for whoever reports it (the kiosk's log, price-lookup --show-settings).
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace settings {

// One entry line of a settings file, as written (trimmed, UTF-8).
struct EntryLine {
    int number = 0; // from 1
    std::string section;
    std::string key;
    std::optional<std::string> value; // none: the line held no "="
};

// A setting as the program uses it and the line it came from.
struct SettingInEffect {
    std::string key;
    std::string value; // a secret value is masked
    int line = 0;      // 0: the default, nothing in the file sets it
};

// Something in the file that was not taken as written. Never holds a secret
// value nor the value of a key the program does not know.
struct Diagnostic {
    int line = 0; // 0: about the file as a whole
    std::string text;
};

struct SettingsReport {
    std::filesystem::path file;
    std::vector<SettingInEffect> inEffect;
    std::vector<Diagnostic> diagnostics;
};

// "config.ini:3: price_type=2.0: not a whole number, 1 used"
std::string describe(const std::filesystem::path& file, const Diagnostic& diagnostic);

inline constexpr std::string_view maskedValue = "********";

struct KnownKey {
    std::string_view name;
    bool secret = false;
};

enum class Precedence { FirstLineCounts, LastLineCounts };

// Matches the entry lines of `section` to the known keys, by the reader's
// rules (names without regard to letter case). Returns, for each known key in
// order, the line its value comes from (nullptr: none), and adds a diagnostic
// for every key the program does not know, every line that does not count
// because the key is given again, and every section that is never read.
// When a key is secret, these name a line by its number and a key only when
// it is a known one; otherwise they quote the names as written.
std::vector<const EntryLine*> matchKnownKeys(const std::vector<EntryLine>& lines,
                                             std::string_view section,
                                             std::span<const KnownKey> keys, Precedence precedence,
                                             std::vector<Diagnostic>& diagnostics);

// Puts the diagnostics in the order of the file's lines, the file's own first.
void sortByLine(std::vector<Diagnostic>& diagnostics);

// A diagnostic when the bytes of a file meant to be UTF-8 are not UTF-8 text.
std::optional<Diagnostic> utf8Diagnostic(std::string_view bytes);

} // namespace settings
