#pragma once
// Windows' wide texts as the UTF-8 the rest of the program uses (Windows only).
#include <string>
#include <string_view>

namespace platform {

std::string utf8(std::wstring_view text);
std::wstring wide(std::string_view utf8Text);

// Windows' own text for a system error code (GetLastError), one line, in the
// user's language; the number when Windows has no text for it.
std::string systemMessage(unsigned long code);

} // namespace platform
