// Whole-number parser: agrees with a reference reading built on strtoull,
// and every value it gives reads back from its decimal and hexadecimal forms.
#include "FuzzCheck.h"

#include "settings/IntegerText.h"

#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace {

// Blanks, a sign, a prefix, then digits only up to the end; decimal fits
// int32 (with its sign), hexadecimal fits 32 bits and is that bit pattern.
std::optional<std::int32_t> reference(std::string text) {
    std::size_t i = text.find_first_not_of(" \t");
    if (i == std::string::npos)
        return std::nullopt;
    bool negative = false;
    if (text[i] == '+' || text[i] == '-')
        negative = text[i++] == '-';
    int base = 10;
    for (const char* prefix : {"0x", "0X", "$", "x", "X"}) {
        if (text.compare(i, std::char_traits<char>::length(prefix), prefix) == 0) {
            base = 16;
            i += std::char_traits<char>::length(prefix);
            break;
        }
    }
    const std::string digits = text.substr(i);
    const char* allowed = base == 16 ? "0123456789abcdefABCDEF" : "0123456789";
    if (digits.empty() || digits.find_first_not_of(allowed) != std::string::npos)
        return std::nullopt;
    errno = 0;
    const unsigned long long magnitude = std::strtoull(digits.c_str(), nullptr, base);
    if (errno == ERANGE)
        return std::nullopt;
    const unsigned long long limit = base == 16 ? 0xFFFFFFFFull
                                     : negative ? 0x80000000ull
                                                : 0x7FFFFFFFull;
    if (magnitude > limit)
        return std::nullopt;
    const auto bits = static_cast<std::uint32_t>(magnitude);
    return static_cast<std::int32_t>(negative ? 0u - bits : bits);
}

void checkReadsBack(std::int32_t value) {
    char text[32];
    const auto bits = static_cast<std::uint32_t>(value);
    std::snprintf(text, sizeof text, "%" PRId32, value);
    fuzz::check(settings::parseInteger(text) == value, "decimal form reads back", text);
    std::snprintf(text, sizeof text, "  $%" PRIX32, bits);
    fuzz::check(settings::parseInteger(text) == value, "$ form reads back", text);
    std::snprintf(text, sizeof text, "0x%08" PRIx32, bits);
    fuzz::check(settings::parseInteger(text) == value, "0x form reads back", text);
    std::snprintf(text, sizeof text, "-x%" PRIX32, 0u - bits);
    fuzz::check(settings::parseInteger(text) == value, "negated hex reads back", text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::optional<std::int32_t> parsed = settings::parseInteger(text);
    fuzz::check(parsed == reference(text), "parser agrees with the reference reading", text);
    if (parsed)
        checkReadsBack(*parsed);
    if (size >= 4) {
        std::int32_t raw;
        std::memcpy(&raw, data, sizeof raw);
        checkReadsBack(raw);
    }
    return 0;
}
