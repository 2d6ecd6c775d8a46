#pragma once
// Invariant checks shared by the fuzz targets: a breach prints what broke
// and aborts, so libFuzzer keeps the input that caused it.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace fuzz {

[[noreturn]] inline void breach(const char* what, std::string_view detail = {}) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    if (!detail.empty()) {
        std::fprintf(stderr, "  text (%zu bytes):", detail.size());
        for (unsigned char c : detail.substr(0, 256))
            std::fprintf(stderr, " %02x", c);
        std::fprintf(stderr, "\n");
    }
    std::abort();
}

inline void check(bool holds, const char* what, std::string_view detail = {}) {
    if (!holds)
        breach(what, detail);
}

// Strict UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF.
// Written apart from the decoder under test so that both cannot share a fault.
inline bool isValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        std::size_t length = b0 < 0x80   ? 1
                             : b0 < 0xC2 ? 0
                             : b0 < 0xE0 ? 2
                             : b0 < 0xF0 ? 3
                             : b0 < 0xF5 ? 4
                                         : 0;
        if (length == 0 || i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        if (length >= 3) {
            const auto b1 = static_cast<unsigned char>(text[i + 1]);
            if ((b0 == 0xE0 && b1 < 0xA0) || (b0 == 0xED && b1 >= 0xA0) ||
                (b0 == 0xF0 && b1 < 0x90) || (b0 == 0xF4 && b1 >= 0x90))
                return false;
        }
        i += length;
    }
    return true;
}

// Length in UTF-16 code units of valid UTF-8: four-byte sequences take two.
inline std::size_t utf16Units(std::string_view utf8) {
    std::size_t units = 0;
    for (unsigned char c : utf8) {
        if ((c & 0xC0) != 0x80)
            ++units;
        if (c >= 0xF0)
            ++units;
    }
    return units;
}

// Removes the characters with code 32 or less from both ends; in UTF-8 these
// are always single bytes.
inline std::string_view trimBytes(std::string_view utf8) {
    while (!utf8.empty() && static_cast<unsigned char>(utf8.front()) <= 32)
        utf8.remove_prefix(1);
    while (!utf8.empty() && static_cast<unsigned char>(utf8.back()) <= 32)
        utf8.remove_suffix(1);
    return utf8;
}

// Trimmed: no character with code 32 or less at either end.
inline bool isTrimmed(std::string_view utf8) {
    return utf8.empty() || (static_cast<unsigned char>(utf8.front()) > 32 &&
                            static_cast<unsigned char>(utf8.back()) > 32);
}

} // namespace fuzz
