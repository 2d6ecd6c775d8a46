#pragma once
// Text helpers shared by both settings readers: decoding file bytes, trimming
// and case folding. All texts leave this library as UTF-8.
#include <cstddef>
#include <string>
#include <string_view>

namespace settings {

// Decodes UTF-8; a leading byte-order mark is skipped and every invalid byte
// sequence becomes U+FFFD, so no input can make decoding fail.
std::u32string decodeUtf8(std::string_view bytes);

// Decodes UTF-16LE (without its byte-order mark); unpaired surrogates become U+FFFD.
std::u32string decodeUtf16le(std::string_view bytes);

// Chooses the decoding by byte-order mark: UTF-16LE with FF FE, else UTF-8.
std::u32string decodeByByteOrderMark(std::string_view bytes);

std::string encodeUtf8(std::u32string_view text);

// Removes the characters with code 32 or less from both ends.
std::u32string_view trim(std::u32string_view text);
std::string trim(std::string_view utf8);

// Simple case folding for the scripts settings files are written in (Latin,
// Latin-1, Greek, Cyrillic), so that "Connection" and "CONNECTION" match.
std::u32string foldCase(std::u32string_view text);

// Length in UTF-16 code units, the unit the platform's 2047-character limit counts.
std::size_t utf16Length(std::u32string_view text);

} // namespace settings
