#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace settings {

// Converts a whole number the way the platform's integer conversion does:
// leading blanks, an optional sign, then decimal digits or hexadecimal digits
// after "$", "x", "X", "0x" or "0X", running to the end of the text. Decimal
// values must fit a signed 32-bit integer; hexadecimal ones fit 32 bits and
// are taken as that bit pattern ("$FFFFFFFF" is -1). Anything else gives nothing.
std::optional<std::int32_t> parseInteger(std::string_view text);

} // namespace settings
