#pragma once
// Text helpers shared by both settings readers: decoding file bytes, trimming
// and case folding. All texts leave this library as UTF-8.
#include "platform/Utf8.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace settings {

// UTF-8 and the trim are the ground floor's (platform/Utf8.h): the scanned
// code is read by the same rules without a call into settings.
using platform::decodeUtf8;
using platform::encodeUtf8;
using platform::trim;

// Decodes UTF-16LE (without its byte-order mark); unpaired surrogates become U+FFFD.
std::u32string decodeUtf16le(std::string_view bytes);

// Chooses the decoding by byte-order mark: UTF-16LE with FF FE, else UTF-8.
std::u32string decodeByByteOrderMark(std::string_view bytes);

// Simple case folding for the scripts settings files are written in (Latin,
// Latin-1, Greek, Cyrillic), so that "Connection" and "CONNECTION" match.
std::u32string foldCase(std::u32string_view text);

// Length in UTF-16 code units, the unit the platform's 2047-character limit counts.
std::size_t utf16Length(std::u32string_view text);

} // namespace settings
