#pragma once
// UTF-8 as every floor reads it: the settings files' values and the scanned
// code are trimmed and decoded by the same rules.
#include <string>
#include <string_view>

namespace platform {

// Decodes UTF-8; a leading byte-order mark is skipped and every invalid byte
// sequence becomes U+FFFD, so no input can make decoding fail.
std::u32string decodeUtf8(std::string_view bytes);

std::string encodeUtf8(std::u32string_view text);

// Removes the characters with code 32 or less from both ends.
std::u32string_view trim(std::u32string_view text);
std::string trim(std::string_view utf8);

} // namespace platform
