#include "SettingsReport.h"

#include "Text.h"

#include <algorithm>

namespace settings {
namespace {

std::u32string folded(std::string_view utf8) {
    return foldCase(decodeUtf8(utf8));
}

// The name a line without "=" starts with: "password" of "password: x",
// "password\tx" or "Password x". Keys are ASCII letters, digits and "_".
std::string_view leadingName(std::string_view line) {
    const auto end = std::find_if_not(line.begin(), line.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_';
    });
    return line.substr(0, static_cast<std::size_t>(end - line.begin()));
}

} // namespace

std::string describe(const std::filesystem::path& file, const Diagnostic& diagnostic) {
    std::string text = file.filename().string();
    if (diagnostic.line > 0)
        text += ":" + std::to_string(diagnostic.line);
    return text + ": " + diagnostic.text;
}

std::vector<const EntryLine*> matchKnownKeys(const std::vector<EntryLine>& lines,
                                             std::string_view section,
                                             std::span<const KnownKey> keys, Precedence precedence,
                                             std::vector<Diagnostic>& diagnostics) {
    const std::u32string wantedSection = folded(section);
    // A slip can put a secret on any line of its file (wrapped, glued to its
    // name, after a lost line break), so there notes quote no name but a known one.
    const bool guarded =
        std::any_of(keys.begin(), keys.end(), [](const KnownKey& k) { return k.secret; });
    const auto knownAs = [&](std::string_view name) {
        const std::u32string key = folded(name);
        return std::find_if(keys.begin(), keys.end(),
                            [&](const KnownKey& k) { return folded(k.name) == key; });
    };
    std::vector<const EntryLine*> counting(keys.size(), nullptr);
    std::vector<std::u32string> otherSections;
    for (const EntryLine& line : lines) {
        const std::u32string lineSection = folded(line.section);
        if (lineSection != wantedSection) {
            if (std::find(otherSections.begin(), otherSections.end(), lineSection) ==
                otherSections.end()) {
                otherSections.push_back(lineSection);
                diagnostics.push_back(
                    {line.number,
                     (guarded ? "in a section that" : "section [" + line.section + "]") +
                         " is not read; only [" + std::string(section) + "] is"});
            }
            continue;
        }
        if (const auto nul = line.key.find('\0'); nul != std::string::npos) {
            // Only the name up to the NUL: the line may be a secret written without "=".
            const std::string name = line.key.substr(0, nul);
            diagnostics.push_back(
                {line.number, (guarded && knownAs(name) == keys.end() ? "" : name + "\\0…: ") +
                                  "a NUL character in the name, line ignored"});
            continue;
        }
        const auto known = knownAs(line.key);
        if (known == keys.end()) {
            // "password: x" is a known key written without "=" (or with one
            // further on): what follows the name may be the password.
            const std::string_view name = leadingName(line.key);
            if ((!line.value || guarded) && !name.empty() && knownAs(name) != keys.end())
                diagnostics.push_back({line.number, std::string(name) +
                                                        ": no \"=\" after the name, line ignored "
                                                        "(the rest of it is not shown)"});
            else if (guarded)
                diagnostics.push_back(
                    {line.number, "unknown key, ignored (the line is not shown)"});
            else
                diagnostics.push_back({line.number, line.key + ": unknown key, ignored"});
            continue;
        }
        if (line.value && line.value->find('\0') != std::string::npos)
            diagnostics.push_back({line.number, line.key + ": the value holds a NUL character"});
        const EntryLine*& current = counting[static_cast<std::size_t>(known - keys.begin())];
        if (current == nullptr) {
            current = &line;
        } else if (precedence == Precedence::FirstLineCounts) {
            diagnostics.push_back({line.number, line.key + ": given again, ignored; line " +
                                                    std::to_string(current->number) + " counts"});
        } else {
            diagnostics.push_back({current->number, current->key + ": given again on line " +
                                                        std::to_string(line.number) +
                                                        ", which counts"});
            current = &line;
        }
    }
    return counting;
}

void sortByLine(std::vector<Diagnostic>& diagnostics) {
    std::stable_sort(diagnostics.begin(), diagnostics.end(),
                     [](const Diagnostic& a, const Diagnostic& b) { return a.line < b.line; });
}

std::optional<Diagnostic> utf8Diagnostic(std::string_view bytes) {
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF"))
        return Diagnostic{0, "UTF-16 text where UTF-8 is expected: its settings are not seen"};
    if (bytes.starts_with("\xEF\xBB\xBF"))
        bytes.remove_prefix(3);
    // A NUL is UTF-8; the line that holds one is named by matchKnownKeys.
    if (encodeUtf8(decodeUtf8(bytes)) != bytes)
        return Diagnostic{0, "not UTF-8 text: the bytes that are not were read as U+FFFD"};
    return std::nullopt;
}

} // namespace settings
