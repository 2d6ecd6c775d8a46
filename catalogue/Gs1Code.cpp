#include "Gs1Code.h"

#include <algorithm>
#include <array>

namespace catalogue {
namespace {

bool allDigits(std::string_view text) {
    return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

// Element strings whose AI starts with these two digits have a length fixed
// by the GS1 General Specifications (AI and data together) and need no
// separator after them; every other element string ends at a separator.
struct PredefinedLength {
    std::string_view prefix;
    std::size_t length;
};
constexpr std::array<PredefinedLength, 22> predefinedLengths = {{
    {"00", 20}, {"01", 16}, {"02", 16}, {"03", 16}, {"04", 18}, {"11", 8},  {"12", 8}, {"13", 8},
    {"14", 8},  {"15", 8},  {"16", 8},  {"17", 8},  {"18", 8},  {"19", 8},  {"20", 4}, {"31", 10},
    {"32", 10}, {"33", 10}, {"34", 10}, {"35", 10}, {"36", 10}, {"41", 16},
}};

// The symbology identifiers of symbologies that carry GS1 element strings.
constexpr std::array<std::string_view, 5> gs1Symbologies = {"]d2", "]C1", "]Q3", "]e0", "]J1"};

// Skips a separator at `at`, if one is there.
std::size_t skipSeparator(std::string_view text, std::size_t at, std::string_view separator) {
    if (at < text.size() && text[at] == groupSeparator)
        return at + 1;
    // at never exceeds text.size() here, so substr does not throw; at the very end it gives an
    // empty view.
    if (!separator.empty() && text.substr(at).starts_with(separator))
        return at + separator.size();
    return at;
}

std::size_t nextSeparator(std::string_view text, std::size_t from, std::string_view separator) {
    const std::size_t gs = text.find(groupSeparator, from);
    const std::size_t other =
        separator.empty() ? std::string_view::npos : text.find(separator, from);
    return std::min(gs, other);
}

} // namespace

bool hasValidCheckDigit(std::string_view digits) {
    if (digits.size() < 2 || !allDigits(digits))
        return false;
    // From the right, leaving out the check digit: weights 3, 1, 3, ...
    int sum = 0;
    // For 012345678905 the weighted sum of the first eleven digits is 85, and (10 - 5) % 10 gives
    // the check digit 5. The outer % 10 turns a 10 into 0 when the sum is a multiple of ten.
    int weight = 3;
    for (auto it = digits.rbegin() + 1; it != digits.rend(); ++it) {
        sum += (*it - '0') * weight;
        weight = 4 - weight;
    }
    return (10 - sum % 10) % 10 == digits.back() - '0';
}

std::optional<std::string> gtinOfElementString(std::string_view text, std::string_view separator) {
    if (text.starts_with("]")) {
        if (std::ranges::find(gs1Symbologies, text.substr(0, 3)) == gs1Symbologies.end())
            return std::nullopt;
        text.remove_prefix(3);
    }
    std::size_t at = skipSeparator(text, 0, separator); // FNC1 in first position
    // Every pass either returns or moves at past a whole element, so at stands at the start of an
    // AI each time round.
    while (at + 2 <= text.size()) {
        const std::string_view prefix = text.substr(at, 2);
        if (!allDigits(prefix))
            return std::nullopt;
        if (prefix == "01") {
            // substr gives fewer than 14 characters near the end of the text, hence the size test.
            // Whatever follows the GTIN is not examined.
            const std::string_view gtin = text.substr(at + 2, 14);
            if (gtin.size() == 14 && hasValidCheckDigit(gtin))
                return std::string(gtin);
            return std::nullopt;
        }
        const auto fixed = std::ranges::find(predefinedLengths, prefix, &PredefinedLength::prefix);
        if (fixed != predefinedLengths.end()) {
            // The length counts the AI as well: prefix 11 takes 8 characters, so in
            // "1124010101..." the next AI, 01, starts 8 further on. The loop condition keeps the
            // subtraction from wrapping.
            if (text.size() - at < fixed->length || !allDigits(text.substr(at, fixed->length)))
                return std::nullopt;
            at = skipSeparator(text, at + fixed->length, separator);
        } else {
            const std::size_t end = nextSeparator(text, at, separator);
            if (end == std::string_view::npos)
                return std::nullopt; // the rest is this element's data
            at = skipSeparator(text, end, separator);
        }
    }
    return std::nullopt;
}

std::vector<std::string> gtin14Forms(std::string_view gtin) {
    if (!gtin.starts_with('0'))
        return {std::string(gtin)};
    std::vector<std::string> forms{std::string(gtin.substr(1))};
    if (gtin.starts_with("00"))
        forms.emplace_back(gtin.substr(2));
    if (gtin.starts_with("000000"))
        forms.emplace_back(gtin.substr(6));
    return forms;
}

std::optional<std::string> upcAOfUpcE(std::string_view upcE) {
    if (upcE.size() != 8 || !allDigits(upcE) || (upcE[0] != '0' && upcE[0] != '1'))
        return std::nullopt;
    const std::string_view d = upcE.substr(1, 6);
    // The last of the six digits says where the manufacturer number ends and
    // how many zeros were left out before the item number.
    std::string upcA(1, upcE[0]);
    switch (d[5]) {
    case '0':
    case '1':
    case '2':
        upcA += std::string(d.substr(0, 2)) + d[5] + "0000" + std::string(d.substr(2, 3));
        break;
    case '3':
        if (d[2] < '3')
            return std::nullopt; // that UPC-A is written with a last digit of 0-2
        upcA += std::string(d.substr(0, 3)) + "00000" + std::string(d.substr(3, 2));
        break;
    case '4':
        if (d[3] == '0')
            return std::nullopt; // ... with a last digit of 3
        upcA += std::string(d.substr(0, 4)) + "00000" + d[4];
        break;
    default:
        if (d[4] == '0')
            return std::nullopt; // ... with a last digit of 4
        upcA += std::string(d.substr(0, 5)) + "0000" + d[5];
    }
    upcA += upcE[7];
    if (!hasValidCheckDigit(upcA))
        return std::nullopt;
    return upcA;
}

} // namespace catalogue
