#pragma once
// Building blocks for structured inputs: texts drawn as code points, so that
// a round trip knows the exact text that went into a file.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <string>

namespace fuzz {

// Characters the readers treat specially, and some that look special but are not.
inline constexpr char32_t interestingCharacters[] = {
    U' ',   U'\t', U'\0', 0x01, 0x1F,    U'\x7F',  U'"',   U'\'',  U'=',   U';',    U'[',   U']',
    U'$',   U'x',  U'0',  U'9', U'-',    U'+',     U'a',   U'Z',   0xA0,   0x85,    0x2028, 0xFEFF,
    0xFFFD, U'я',  U'Ж',  U'Ё', 0x1F600, 0x10FFFF, 0xD7FF, 0xE000, 0xFFFF, 0x10000, 0x80,
};

// A code point that is not a surrogate and not a line break.
inline char32_t consumeCharacter(FuzzedDataProvider& input) {
    if (input.ConsumeBool())
        return input.PickValueInArray(interestingCharacters);
    char32_t c = input.ConsumeIntegralInRange<char32_t>(0, 0x10FFFF);
    if ((c >= 0xD800 && c <= 0xDFFF) || c == U'\r' || c == U'\n')
        c = U'?';
    return c;
}

// A short pattern of characters, repeated up to a total of about
// `maxLength` characters, so that values past the readers' length limits
// cost few input bytes.
inline std::u32string consumeText(FuzzedDataProvider& input, std::size_t maxLength) {
    std::u32string pattern;
    const auto length = input.ConsumeIntegralInRange<std::size_t>(0, 24);
    for (std::size_t i = 0; i < length && input.remaining_bytes() > 0; ++i)
        pattern.push_back(consumeCharacter(input));
    const std::size_t maxRepeat =
        pattern.empty() ? 1 : std::max<std::size_t>(1, maxLength / pattern.size());
    const auto repeat = input.ConsumeIntegralInRange<std::size_t>(1, maxRepeat);
    std::u32string text;
    for (std::size_t i = 0; i < repeat; ++i)
        text += pattern;
    return text;
}

inline std::string toUtf8(std::u32string_view text) {
    constexpr unsigned char leadBits[] = {0, 0, 0xC0, 0xE0, 0xF0};
    std::string bytes;
    for (char32_t c : text) {
        const int length = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        bytes += static_cast<char>(length == 1 ? c : leadBits[length] | (c >> (6 * (length - 1))));
        for (int k = length - 2; k >= 0; --k)
            bytes += static_cast<char>(0x80 | ((c >> (6 * k)) & 0x3F));
    }
    return bytes;
}

inline std::u16string toUtf16(std::u32string_view text) {
    std::u16string units;
    for (char32_t c : text) {
        if (c < 0x10000) {
            units += static_cast<char16_t>(c);
        } else {
            units += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            units += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }
    return units;
}

inline std::string toUtf16leBytes(std::u16string_view units) {
    std::string bytes;
    for (char16_t u : units) {
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
    }
    return bytes;
}

inline std::u32string_view trimmed(std::u32string_view text) {
    while (!text.empty() && text.front() <= 32)
        text.remove_prefix(1);
    while (!text.empty() && text.back() <= 32)
        text.remove_suffix(1);
    return text;
}

// Flips the letter case of ASCII letters where `mask` has a bit set.
inline std::string withLetterCase(std::string_view name, std::uint64_t mask) {
    std::string spelled(name);
    for (std::size_t i = 0; i < spelled.size(); ++i) {
        const char c = spelled[i];
        if (((mask >> (i % 64)) & 1) != 0 && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            spelled[i] = static_cast<char>(c ^ 0x20);
    }
    return spelled;
}

} // namespace fuzz
