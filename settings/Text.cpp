#include "Text.h"

namespace settings {
namespace {

constexpr char32_t replacementCharacter = 0xFFFD;

} // namespace

std::u32string decodeUtf16le(std::string_view bytes) {
    std::u32string text;
    text.reserve(bytes.size() / 2);
    auto unitAt = [&](std::size_t i) -> char32_t {
        return static_cast<unsigned char>(bytes[i]) |
               (static_cast<char32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8);
    };
    std::size_t i = 0;
    while (i + 1 < bytes.size()) {
        const char32_t unit = unitAt(i);
        i += 2;
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < bytes.size()) {
            const char32_t low = unitAt(i);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                text.push_back(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        text.push_back(unit >= 0xD800 && unit <= 0xDFFF ? replacementCharacter : unit);
    }
    if (i < bytes.size())
        text.push_back(replacementCharacter);
    return text;
}

std::u32string decodeByByteOrderMark(std::string_view bytes) {
    if (bytes.starts_with("\xFF\xFE"))
        return decodeUtf16le(bytes.substr(2));
    return decodeUtf8(bytes);
}

std::u32string foldCase(std::u32string_view text) {
    std::u32string folded(text);
    for (char32_t& c : folded) {
        if ((c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) ||
            (c >= 0x391 && c <= 0x3AB && c != 0x3A2) || (c >= 0x410 && c <= 0x42F))
            c += 0x20;
        else if (c >= 0x400 && c <= 0x40F)
            c += 0x50;
    }
    return folded;
}

std::size_t utf16Length(std::u32string_view text) {
    std::size_t length = 0;
    for (char32_t c : text)
        length += c > 0xFFFF ? 2 : 1;
    return length;
}

} // namespace settings
